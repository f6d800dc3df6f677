#include "WrapperCommand.h"

#include <win/Handle.h>
#include <win/Text.h>

#include <vector>

namespace start {

std::string WrapperCommandLine(const std::string& option, const std::string& configuration) {
    std::string line = "wrapper.exe " + option + " " + configuration;
    if (configuration.find(".conf") == std::string::npos) line += ".conf";
    return line;
}

WrapperRun RunWrapper(const std::string& option, const std::string& configuration, DWORD wait) {
    WrapperRun run;
    // Named as the application, wrapper.exe is taken from the current folder only; a
    // bare command line would look in this program's own folder and the path first. The
    // folder is read wide: through the code page, a folder \u0141ukasz would be Lukasz,
    // and another folder's wrapper would run.
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::vector<wchar_t> folder(size + 1, L'\0');
    GetCurrentDirectoryW(size, folder.data());
    std::wstring application = folder.data();
    if (!application.empty() && application.back() != L'\\') application += L'\\';
    application += L"wrapper.exe";

    // The command line is the code page's own text (the starter takes no other), which
    // widens exactly.
    std::wstring commandLine = win::ToWide(WrapperCommandLine(option, configuration));
    wchar_t title[] = L"VL-4 Node";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.lpTitle = title;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        run.code = GetLastError();
        return run;
    }
    const win::UniqueHandle processHandle(process.hProcess);
    const win::UniqueHandle threadHandle(process.hThread);
    run.outcome = WrapperRun::Started;
    if (wait == 0) return run;
    if (WaitForSingleObject(processHandle.Get(), wait) != WAIT_OBJECT_0) {
        run.outcome = WrapperRun::TimedOut;
        return run;
    }
    run.outcome = WrapperRun::Ended;
    GetExitCodeProcess(processHandle.Get(), &run.code);
    return run;
}

}  // namespace start
