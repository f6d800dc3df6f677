// A service for the tests, registered in Wine's service control manager under the name
// the library controls. Its first argument picks how it behaves:
//   run          starts at once, stops when asked
//   slow         stays START_PENDING for a while, raising its checkpoint
//   ignore-stop  runs and accepts no STOP (Wine's manager would end a service that
//                accepted STOP and then kept running)
//   refuse       ends during start-up without ever running
//   stall-stop   its control handler never returns from STOP, so the manager holds the
//                control until its own time-out
//   linger       stops when asked, but its process stays on for two minutes
//   hang-start   its process never reports to the manager, which holds the start until its
//                own time-out
//   late-dispatch  its process reports to the manager 35 seconds after it started (within
//                the manager's time-out), then runs
//   long-start   stays START_PENDING for 40 seconds, accepting no control, then runs
// The second argument is the service's name; every control its handler receives is
// appended to the file named by the third ("stop", "interrogate", one a line).
#include <windows.h>
#include <winsvc.h>

#include <string>

namespace {

std::wstring mode;
std::wstring name;
std::wstring controlsFile;
SERVICE_STATUS_HANDLE statusHandle = nullptr;
SERVICE_STATUS status{};
HANDLE stopEvent = nullptr;

constexpr int kSlowCheckPoints = 5;
constexpr DWORD kSlowStepMs = 300;
constexpr DWORD kLingerMs = 120000;
constexpr DWORD kLateDispatchMs = 35000;
constexpr DWORD kLongStartMs = 40000;
constexpr DWORD kLongStartStepMs = 1000;

void Report(DWORD state, DWORD checkPoint = 0, DWORD exitCode = NO_ERROR) {
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING && mode != L"ignore-stop" ? SERVICE_ACCEPT_STOP : 0;
    status.dwWin32ExitCode = exitCode;
    status.dwCheckPoint = checkPoint;
    status.dwWaitHint = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ? 2000 : 0;
    SetServiceStatus(statusHandle, &status);
}

void RecordControl(const char* control) {
    HANDLE file = CreateFileW(controlsFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string line = std::string(control) + "\r\n";
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

DWORD WINAPI Handler(DWORD control, DWORD, LPVOID, LPVOID) {
    if (control == SERVICE_CONTROL_STOP) {
        RecordControl("stop");
        if (mode == L"stall-stop") Sleep(INFINITE);
        Report(SERVICE_STOP_PENDING, 1);
        SetEvent(stopEvent);
    } else if (control == SERVICE_CONTROL_INTERROGATE) {
        RecordControl("interrogate");
        SetServiceStatus(statusHandle, &status);
    }
    return NO_ERROR;
}

void WINAPI ServiceMain(DWORD, LPWSTR*) {
    statusHandle = RegisterServiceCtrlHandlerExW(name.c_str(), Handler, nullptr);
    if (statusHandle == nullptr) return;
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Report(SERVICE_START_PENDING, 1);
    if (mode == L"refuse") {
        Report(SERVICE_STOPPED, 0, ERROR_SERVICE_SPECIFIC_ERROR);
        return;
    }
    if (mode == L"slow") {
        for (int checkPoint = 2; checkPoint <= kSlowCheckPoints; ++checkPoint) {
            Sleep(kSlowStepMs);
            Report(SERVICE_START_PENDING, checkPoint);
        }
        Sleep(kSlowStepMs);
    }
    if (mode == L"long-start") {
        for (DWORD waited = kLongStartStepMs; waited <= kLongStartMs; waited += kLongStartStepMs) {
            Sleep(kLongStartStepMs);
            Report(SERVICE_START_PENDING, 1 + waited / kLongStartStepMs);
        }
    }
    Report(SERVICE_RUNNING);
    WaitForSingleObject(stopEvent, INFINITE);
    Report(SERVICE_STOPPED);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) return 2;
    mode = argv[1];
    name = argv[2];
    controlsFile = argv[3];
    if (mode == L"hang-start") Sleep(INFINITE);
    if (mode == L"late-dispatch") Sleep(kLateDispatchMs);
    SERVICE_TABLE_ENTRYW table[] = {{&name[0], ServiceMain}, {nullptr, nullptr}};
    const bool dispatched = StartServiceCtrlDispatcherW(table) != FALSE;
    if (mode == L"linger") Sleep(kLingerMs);
    return dispatched ? 0 : 1;
}
