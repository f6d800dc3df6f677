// Running the service wrapper: its command lines, and one run of wrapper.exe from the
// current folder with a wait for its end.
#pragma once

#include <windows.h>

#include <string>

namespace start {

constexpr DWORD kQueryWait = 30000;
constexpr DWORD kInstallWait = 45000;
constexpr DWORD kStartWait = 30000;

// "wrapper.exe <option> <conf>", ".conf" appended unless the name holds it anywhere.
std::string WrapperCommandLine(const std::string& option, const std::string& configuration);

struct WrapperRun {
    enum Outcome { NotStarted, Started, Ended, TimedOut } outcome = NotStarted;
    DWORD code = 0;  // NotStarted: the Win32 error; Ended: the wrapper's exit code
};

// Starts wrapper.exe of the current folder with that command line and waits up to
// `wait` milliseconds for its end; 0 only starts it.
WrapperRun RunWrapper(const std::string& option, const std::string& configuration, DWORD wait);

}  // namespace start
