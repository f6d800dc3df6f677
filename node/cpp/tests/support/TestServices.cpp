#include "TestServices.h"

#include "win/SystemError.h"

#include <stdexcept>

namespace testservices {
namespace {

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

std::wstring ControlsFile(const wchar_t* name) {
    return win::FolderOf(win::ModuleFilePath(nullptr)) + L"\\" + name + L"-controls.txt";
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

// Stops the service whatever it ignores or stalls on, so that each test starts from a
// stopped service: STOP first; else its process is ended, and the manager, which learns
// of that only when it next speaks to the process, is asked for the status until it
// says STOPPED.
void ForceStop(const wchar_t* name, SC_HANDLE service) {
    SERVICE_STATUS_PROCESS current{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&current), sizeof current,
                              &needed) ||
        current.dwCurrentState == SERVICE_STOPPED)
        return;
    ControlWithin(name, SERVICE_CONTROL_STOP, 2000);
    if (WaitForStopped(service, 2000)) return;
    if (current.dwProcessId != 0) {
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, current.dwProcessId)) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
    }
    for (int i = 0; i < 40 && !WaitForStopped(service, 250); ++i) ControlWithin(name, SERVICE_CONTROL_INTERROGATE, 1000);
}

}  // namespace

void Install(const wchar_t* name, const wchar_t* mode) {
    const std::wstring command = L"\"" + ServiceProgram() + L"\" " + mode + L" " + name;
    ServiceHandle existing(OpenServiceW(Manager(), name, SERVICE_ALL_ACCESS));
    if (existing.Get() != nullptr) ForceStop(name, existing.Get());
    DeleteFileW(ControlsFile(name).c_str());
    if (existing.Get() != nullptr) {
        if (!ChangeServiceConfigW(existing.Get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                  command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
            throw std::runtime_error("ChangeServiceConfig failed");
        return;
    }
    ServiceHandle created(CreateServiceW(Manager(), name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                         SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, command.c_str(), nullptr,
                                         nullptr, nullptr, nullptr, nullptr));
    if (created.Get() == nullptr) throw std::runtime_error("CreateService failed");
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
        throw std::runtime_error("StartService failed");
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
