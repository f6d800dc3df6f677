#include "TestServices.h"

#include "win/SystemError.h"

#include <stdexcept>

namespace testservices {
namespace {

constexpr ULONGLONG kDeletedMs = 5000;

class ServiceHandle {
public:
    explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
    ~ServiceHandle() {
        if (handle_ != nullptr) CloseServiceHandle(handle_);
    }
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;
    SC_HANDLE Get() const { return handle_; }

private:
    SC_HANDLE handle_;
};

SC_HANDLE Manager() {
    static SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) throw std::runtime_error("no service control manager");
    return manager;
}

std::wstring ServiceProgram() {
    return win::FolderOf(win::ModuleFilePath(nullptr)) + L"\\vln-test-service.exe";
}

// In the prefix's temp folder: tests that run at once in prefixes of their own share the
// build folder, not their prefixes.
std::wstring ControlsFile(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder, length) + L"vln-" + name + L"-controls.txt";
}

struct ControlRequest {
    SC_HANDLE service;
    DWORD control;
};

DWORD WINAPI SendControl(LPVOID parameter) {
    auto* request = static_cast<ControlRequest*>(parameter);
    SERVICE_STATUS status{};
    ControlService(request->service, request->control, &status);
    CloseServiceHandle(request->service);
    delete request;
    return 0;
}

// Sends a control on a thread of its own (with a handle of its own) and waits at most
// `waitMs`: a service whose handler stalls holds the control for the manager's time-out.
void ControlWithin(const wchar_t* name, DWORD control, DWORD waitMs) {
    SC_HANDLE service = OpenServiceW(Manager(), name, SERVICE_ALL_ACCESS);
    if (service == nullptr) return;
    auto* request = new ControlRequest{service, control};
    HANDLE thread = CreateThread(nullptr, 0, SendControl, request, 0, nullptr);
    if (thread == nullptr) {
        CloseServiceHandle(service);
        delete request;
        return;
    }
    WaitForSingleObject(thread, waitMs);
    CloseHandle(thread);
}

bool WaitForStopped(SC_HANDLE service, DWORD timeoutMs) {
    SERVICE_STATUS status{};
    const ULONGLONG started = GetTickCount64();
    while (QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED) {
        if (GetTickCount64() - started > timeoutMs) return false;
        Sleep(50);
    }
    return true;
}

// Stops the service whatever it ignores or stalls on: STOP first; else its process is
// ended. Wine's manager does not notice a service process that ended without reporting
// STOPPED (the service keeps its last state until it is started again or deleted), so
// that end is not waited for in the manager.
void ForceStop(const wchar_t* name, SC_HANDLE service) {
    SERVICE_STATUS_PROCESS current{};
    DWORD needed = 0;
    const auto query = [&] {
        return QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&current),
                                    sizeof current, &needed) &&
               current.dwCurrentState != SERVICE_STOPPED;
    };
    if (!query()) return;
    ControlWithin(name, SERVICE_CONTROL_STOP, 2000);
    // Asked again: a start may still have been creating the process at first.
    if (WaitForStopped(service, 2000) || !query() || current.dwProcessId == 0) return;
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, current.dwProcessId)) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
}

// One attempt: 0, or why the service could not be registered.
DWORD TryInstall(const wchar_t* name, const std::wstring& command) {
    ServiceHandle existing(OpenServiceW(Manager(), name, SERVICE_ALL_ACCESS));
    if (existing.Get() != nullptr) {
        ForceStop(name, existing.Get());
        DeleteFileW(ControlsFile(name).c_str());
        return ChangeServiceConfigW(existing.Get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                    command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
                   ? ERROR_SUCCESS
                   : GetLastError();
    }
    DeleteFileW(ControlsFile(name).c_str());
    ServiceHandle created(CreateServiceW(Manager(), name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                         SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, command.c_str(), nullptr,
                                         nullptr, nullptr, nullptr, nullptr));
    return created.Get() != nullptr ? ERROR_SUCCESS : GetLastError();
}

}  // namespace

// A service deleted by the previous case stays until its last handle is closed, which a
// call that the manager held may do a moment later.
void Install(const wchar_t* name, const wchar_t* mode) {
    const std::wstring command =
        L"\"" + ServiceProgram() + L"\" " + mode + L" " + name + L" \"" + ControlsFile(name) + L"\"";
    const ULONGLONG started = GetTickCount64();
    for (;;) {
        const DWORD error = TryInstall(name, command);
        if (error == ERROR_SUCCESS) return;
        if (error != ERROR_SERVICE_MARKED_FOR_DELETE || GetTickCount64() - started > kDeletedMs)
            throw std::runtime_error("the test service could not be registered: error " + std::to_string(error));
        Sleep(100);
    }
}

std::vector<std::string> Controls(const wchar_t* name) {
    std::vector<std::string> controls;
    HANDLE file = CreateFileW(ControlsFile(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return controls;
    std::string text;
    char buffer[1024];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
    CloseHandle(file);
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        controls.push_back(text.substr(start, end - start));
    return controls;
}

void Start(const wchar_t* name) {
    ServiceHandle service(OpenServiceW(Manager(), name, SERVICE_ALL_ACCESS));
    if (service.Get() == nullptr || !StartServiceW(service.Get(), 0, nullptr))
        throw std::runtime_error("the test service could not be started: error " + std::to_string(GetLastError()));
}

DWORD State(const wchar_t* name, DWORD* processId) {
    ServiceHandle service(OpenServiceW(Manager(), name, SERVICE_QUERY_STATUS));
    SERVICE_STATUS_PROCESS current{};
    DWORD needed = 0;
    if (service.Get() == nullptr ||
        !QueryServiceStatusEx(service.Get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&current),
                              sizeof current, &needed))
        return 0;
    if (processId != nullptr) *processId = current.dwProcessId;
    return current.dwCurrentState;
}

bool WaitForState(const wchar_t* name, DWORD state, DWORD timeoutMs) {
    const ULONGLONG started = GetTickCount64();
    while (State(name) != state) {
        if (GetTickCount64() - started > timeoutMs) return false;
        Sleep(20);
    }
    return true;
}

void Remove(const wchar_t* name) {
    ServiceHandle service(OpenServiceW(Manager(), name, SERVICE_ALL_ACCESS));
    if (service.Get() == nullptr) return;
    ForceStop(name, service.Get());
    DeleteService(service.Get());
}

}  // namespace testservices
