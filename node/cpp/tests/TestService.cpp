// A service for the tests, registered in Wine's service control manager under the name
// the library controls. Its first argument picks how it behaves:
//   run          starts at once, stops when asked
//   slow         stays START_PENDING for a while, raising its checkpoint
//   ignore-stop  runs and accepts no STOP (Wine's manager would end a service that
//                accepted STOP and then kept running)
//   refuse       ends during start-up without ever running
#include <windows.h>
#include <winsvc.h>

#include <string>

namespace {

std::wstring mode;
std::wstring name;
SERVICE_STATUS_HANDLE statusHandle = nullptr;
SERVICE_STATUS status{};
HANDLE stopEvent = nullptr;

constexpr int kSlowCheckPoints = 5;
constexpr DWORD kSlowStepMs = 300;

void Report(DWORD state, DWORD checkPoint = 0, DWORD exitCode = NO_ERROR) {
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING && mode != L"ignore-stop" ? SERVICE_ACCEPT_STOP : 0;
    status.dwWin32ExitCode = exitCode;
    status.dwCheckPoint = checkPoint;
    status.dwWaitHint = state == SERVICE_START_PENDING ? 2000 : 0;
    SetServiceStatus(statusHandle, &status);
}

DWORD WINAPI Handler(DWORD control, DWORD, LPVOID, LPVOID) {
    if (control == SERVICE_CONTROL_STOP) {
        Report(SERVICE_STOP_PENDING, 1);
        SetEvent(stopEvent);
    } else if (control == SERVICE_CONTROL_INTERROGATE) {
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
    Report(SERVICE_RUNNING);
    WaitForSingleObject(stopEvent, INFINITE);
    Report(SERVICE_STOPPED);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    mode = argv[1];
    name = argv[2];
    SERVICE_TABLE_ENTRYW table[] = {{&name[0], ServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
