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

// Ends the service whatever it ignores, so that each test starts from a stopped service.
void ForceStop(SC_HANDLE service) {
    SERVICE_STATUS_PROCESS current{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&current), sizeof current,
                              &needed) ||
        current.dwCurrentState == SERVICE_STOPPED)
        return;
    SERVICE_STATUS status{};
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    for (int i = 0; i < 40 && QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED; ++i)
        Sleep(50);
    if (status.dwCurrentState != SERVICE_STOPPED && current.dwProcessId != 0) {
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, current.dwProcessId)) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
    }
    for (int i = 0; i < 100 && QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED; ++i)
        Sleep(50);
}

}  // namespace

void Install(const wchar_t* name, const wchar_t* mode) {
    const std::wstring command = L"\"" + ServiceProgram() + L"\" " + mode + L" " + name;
    ServiceHandle existing(OpenServiceW(Manager(), name, SERVICE_ALL_ACCESS));
    if (existing.Get() != nullptr) {
        ForceStop(existing.Get());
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
    ForceStop(service.Get());
    DeleteService(service.Get());
}

}  // namespace testservices
