#include "ServiceManager.h"

#include "win/CriticalSection.h"

#include <new>

namespace cluster {
namespace {
win::SlimLock managerLock;
SC_HANDLE manager = nullptr;

// One control on its own thread. Two references: the thread's and the waiter's; whoever
// lets go last frees it, and closes the service handle when the waiter gave it up. The
// thread holds a reference to the library, so that an unload after a given-up control
// does not pull the code from under it.
struct PendingControl {
    LONG references = 2;
    LONG ownsService = 0;
    SC_HANDLE service = nullptr;
    DWORD control = 0;
    HMODULE library = nullptr;
    HANDLE answered = nullptr;
    BOOL succeeded = FALSE;
    SERVICE_STATUS status{};
    DWORD error = ERROR_SUCCESS;
};

void LetGo(PendingControl* pending) {
    if (InterlockedDecrement(&pending->references) != 0) return;
    if (InterlockedCompareExchange(&pending->ownsService, 0, 0) != 0) CloseServiceHandle(pending->service);
    CloseHandle(pending->answered);
    delete pending;
}

void Send(PendingControl& pending) {
    pending.succeeded = ControlService(pending.service, pending.control, &pending.status);
    pending.error = pending.succeeded ? ERROR_SUCCESS : GetLastError();
}

DWORD WINAPI SendOnItsThread(LPVOID parameter) {
    auto* pending = static_cast<PendingControl*>(parameter);
    const HMODULE library = pending->library;
    Send(*pending);
    SetEvent(pending->answered);
    LetGo(pending);
    FreeLibraryAndExitThread(library, 0);
}

// The control on its way, or null when no thread could be started for it.
PendingControl* StartControl(SC_HANDLE service, DWORD control) {
    auto* pending = new (std::nothrow) PendingControl;
    if (pending == nullptr) return nullptr;
    pending->service = service;
    pending->control = control;
    pending->answered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (pending->answered != nullptr &&
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&SendOnItsThread),
                           &pending->library)) {
        if (HANDLE thread = CreateThread(nullptr, 0, SendOnItsThread, pending, 0, nullptr)) {
            CloseHandle(thread);
            return pending;
        }
        FreeLibrary(pending->library);
    }
    if (pending->answered != nullptr) CloseHandle(pending->answered);
    delete pending;
    return nullptr;
}

StopRound RoundOf(const PendingControl& pending, bool& controlSucceeded) {
    StopRound round;
    if (pending.succeeded) {
        controlSucceeded = true;
        round.stopped = pending.status.dwCurrentState == SERVICE_STOPPED;
        return round;
    }
    round.error = pending.error;
    round.died = round.error == ERROR_SERVICE_NOT_ACTIVE || round.error == ERROR_EXCEPTION_IN_SERVICE ||
                 round.error == ERROR_PROCESS_ABORTED;
    return round;
}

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

StopRound ControlServiceTowardsStop(SC_HANDLE& service, bool& controlSucceeded, DWORD waitMs) {
    const DWORD control = controlSucceeded ? SERVICE_CONTROL_INTERROGATE : SERVICE_CONTROL_STOP;
    PendingControl* pending = StartControl(service, control);
    if (pending == nullptr) {
        // Without a thread of its own the control is sent here, however long it is held.
        PendingControl direct;
        direct.service = service;
        direct.control = control;
        Send(direct);
        return RoundOf(direct, controlSucceeded);
    }
    StopRound round;
    if (WaitForSingleObject(pending->answered, waitMs) == WAIT_OBJECT_0) {
        round = RoundOf(*pending, controlSucceeded);
    } else {
        InterlockedExchange(&pending->ownsService, 1);
        service = nullptr;
        round.pending = true;
        round.error = ERROR_TIMEOUT;
    }
    LetGo(pending);
    return round;
}

}  // namespace cluster
