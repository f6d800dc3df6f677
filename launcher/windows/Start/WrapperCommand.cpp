#include "WrapperCommand.h"

#include <win/Handle.h>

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
    // bare command line would look in this program's own folder and the path first.
    const DWORD size = GetCurrentDirectoryA(0, nullptr);
    std::vector<char> folder(size + 1, '\0');
    GetCurrentDirectoryA(size, folder.data());
    std::string application = folder.data();
    if (!application.empty() && application.back() != '\\') application += '\\';
    application += "wrapper.exe";

    std::string commandLine = WrapperCommandLine(option, configuration);
    char title[] = "VL-4 Node";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.lpTitle = title;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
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
