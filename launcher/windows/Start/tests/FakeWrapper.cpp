// A stand-in for the service wrapper, built as wrapper.exe for the starter's tests. It
// appends what it was started with to wrapper-calls.txt of the current folder (its own
// path, its command line, the console title it was given) and then does what the line
// of wrapper-script.txt for its option says:
//   <option> exit <code>
//   <option> sleep <milliseconds> exit <code>
// Options without a line end with 0. When it ends it appends "ended <option>".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

void Record(const std::string& line) {
    std::ofstream calls("wrapper-calls.txt", std::ios::app | std::ios::binary);
    calls << line << "\n";
}

}  // namespace

// UTF-8, so that the test reads the path and command line as they were, whatever the
// code page holds.
std::string Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size : 1, '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    return bytes.c_str();
}

int main() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const std::string commandLine = Utf8(GetCommandLineW());
    Record("run\t" + Utf8(path) + "\t" + commandLine + "\t" + Utf8(startup.lpTitle ? startup.lpTitle : L""));

    // The option is the second word of the command line.
    std::istringstream words(commandLine);
    std::string program, option;
    words >> program >> option;

    unsigned long sleep = 0;
    int code = 0;
    std::ifstream script("wrapper-script.txt");
    std::string line;
    while (std::getline(script, line)) {
        std::istringstream fields(line);
        std::string name, verb;
        fields >> name;
        if (name != option) continue;
        while (fields >> verb) {
            if (verb == "sleep") fields >> sleep;
            if (verb == "exit") fields >> code;
        }
    }
    Sleep(sleep);
    Record("ended " + option);
    return code;
}
