#include "ServiceManager.h"

#include "win/CriticalSection.h"

namespace cluster {
namespace {
win::SlimLock managerLock;
SC_HANDLE manager = nullptr;
}  // namespace

SC_HANDLE SharedServiceManager(DWORD& error) {
    win::SlimGuard guard(managerLock);
    if (manager == nullptr) {
        manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        if (manager == nullptr) {
            error = GetLastError();
            return nullptr;
        }
    }
    error = ERROR_SUCCESS;
    return manager;
}

void CloseSharedServiceManager() {
    win::SlimGuard guard(managerLock);
    if (manager != nullptr) CloseServiceHandle(manager);
    manager = nullptr;
}

}  // namespace cluster
