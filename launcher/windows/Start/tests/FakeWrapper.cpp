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

int main() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    const std::string commandLine = GetCommandLineA();
    Record(std::string("run\t") + path + "\t" + commandLine + "\t" + (startup.lpTitle ? startup.lpTitle : ""));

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
