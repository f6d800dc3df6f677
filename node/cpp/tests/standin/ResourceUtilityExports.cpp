// A test-only resutils.dll: the service helpers work on Wine's real service control
// manager, the worker helpers run real threads, and dependencies come from the stand-in
// cluster's table.
#include "ClusterApi.h"
#include "StandInCluster.h"

namespace {

// Bounds only the wait after an accepted stop, not the ControlService call itself.
constexpr DWORD kStopWaitMs = 10000;

// Carries three values through the single pointer that CreateThread passes on. ClusWorkerCreate
// allocates it; RunWorker frees it, or ClusWorkerCreate does when no thread could be started.
struct WorkerStart {
    PCLUS_WORKER worker;
    PWORKER_START_ROUTINE routine;
    PVOID parameter;
};

// Copies the start data and frees it before the routine runs, so it is released even if the
// routine ends the thread itself. The routine's result becomes the thread's exit code.
DWORD WINAPI RunWorker(LPVOID parameter) {
    WorkerStart start = *static_cast<WorkerStart*>(parameter);
    delete static_cast<WorkerStart*>(parameter);
    return start.routine(start.worker, start.parameter);
}

// Polls every 50 ms, because an accepted stop control may leave the service in a pending state for
// a while. A service not stopped after more than 10000 ms gives ERROR_TIMEOUT.
DWORD WaitUntilStopped(SC_HANDLE service) {
    const ULONGLONG started = GetTickCount64();
    SERVICE_STATUS status{};
    while (QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED) {
        if (GetTickCount64() - started > kStopWaitMs) return ERROR_TIMEOUT;
        Sleep(50);
    }
    return ERROR_SUCCESS;
}

}  // namespace

extern "C" {

DWORD WINAPI ResUtilSetResourceServiceStartParameters(LPCWSTR serviceName, SC_HANDLE serviceManager,
                                                      SC_HANDLE* service, PLOG_EVENT_ROUTINE logEvent,
                                                      RESOURCE_HANDLE resourceHandle) {
    if (serviceManager == nullptr || service == nullptr) return ERROR_INVALID_PARAMETER;
    // Recorded only after the argument check, so a call rejected for a null argument leaves no
    // entry.
    StandInClusterRecordCall(L"StartParameters", serviceName);
    *service = OpenServiceW(serviceManager, serviceName, SERVICE_ALL_ACCESS);
    return *service != nullptr ? ERROR_SUCCESS : GetLastError();
}

// Sends the stop and then waits in WaitUntilStopped, so success after an accepted control is not
// returned while the service is still seen stopping.
DWORD WINAPI ResUtilStopResourceService(LPCWSTR serviceName) {
    StandInClusterRecordCall(L"Stop", serviceName);
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) return GetLastError();
    DWORD error = ERROR_SUCCESS;
    SC_HANDLE service = OpenServiceW(manager, serviceName, SERVICE_ALL_ACCESS);
    if (service == nullptr) {
        error = GetLastError();
    } else {
        SERVICE_STATUS status{};
        if (ControlService(service, SERVICE_CONTROL_STOP, &status)) {
            error = WaitUntilStopped(service);
        } else {
            error = GetLastError();
            // A service that is not running already has the wanted state, so stopping it twice
            // succeeds both times.
            if (error == ERROR_SERVICE_NOT_ACTIVE) error = ERROR_SUCCESS;
        }
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return error;
}

// Records the call and changes no environment; a null resource is refused before anything is
// recorded.
DWORD WINAPI ResUtilSetResourceServiceEnvironment(LPCWSTR serviceName, HRESOURCE resource,
                                                  PLOG_EVENT_ROUTINE logEvent, RESOURCE_HANDLE resourceHandle) {
    if (resource == nullptr) return ERROR_INVALID_HANDLE;
    StandInClusterRecordCall(L"SetEnvironment", serviceName);
    return ERROR_SUCCESS;
}

DWORD WINAPI ResUtilRemoveResourceServiceEnvironment(LPCWSTR serviceName, PLOG_EVENT_ROUTINE logEvent,
                                                     RESOURCE_HANDLE resourceHandle) {
    StandInClusterRecordCall(L"RemoveEnvironment", serviceName);
    return ERROR_SUCCESS;
}

DWORD WINAPI ResUtilVerifyService(SC_HANDLE service) {
    // The gate comes before the query, so a test can hold the caller here with its service handle
    // open, and the state is read only after the release.
    StandInClusterVerifyGate();
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status)) return GetLastError();
    // Only SERVICE_RUNNING passes: a service still in SERVICE_START_PENDING gives
    // ERROR_SERVICE_NOT_ACTIVE.
    return status.dwCurrentState == SERVICE_RUNNING ? ERROR_SUCCESS : ERROR_SERVICE_NOT_ACTIVE;
}

HRESOURCE WINAPI ResUtilGetResourceDependencyByClass(HCLUSTER cluster, HANDLE self,
                                                     PCLUS_RESOURCE_CLASS_INFO resourceClass, BOOL recurse) {
    if (cluster == nullptr || self == nullptr || resourceClass == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!StandInClusterHasClassDependency(resourceClass->ResourceClass)) {
        // Sets this call's outcome apart from bad arguments, as both return null and differ only
        // in the last error.
        SetLastError(ERROR_NO_MORE_ITEMS);
        return nullptr;
    }
    // Each hit makes a new handle that counts as open until the caller closes it with
    // CloseClusterResource.
    return static_cast<HRESOURCE>(StandInClusterNewResource());
}

HRESOURCE WINAPI ResUtilGetResourceDependencyByName(HCLUSTER cluster, HANDLE self, LPCWSTR resourceType,
                                                    BOOL recurse) {
    if (cluster == nullptr || self == nullptr || resourceType == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!StandInClusterHasTypeDependency(resourceType)) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return nullptr;
    }
    return static_cast<HRESOURCE>(StandInClusterNewResource());
}

DWORD WINAPI ClusWorkerCreate(PCLUS_WORKER worker, PWORKER_START_ROUTINE start, PVOID parameter) {
    // Cleared before the thread exists, so a routine that checks at once does not see a stop
    // request left from an earlier run.
    worker->Terminate = FALSE;
    auto* run = new WorkerStart{worker, start, parameter};
    worker->hThread = CreateThread(nullptr, 0, RunWorker, run, 0, nullptr);
    if (worker->hThread != nullptr) return ERROR_SUCCESS;
    delete run;
    return GetLastError();
}

// Stopping is cooperative: the routine has to ask here and return by itself.
BOOL WINAPI ClusWorkerCheckTerminate(PCLUS_WORKER worker) { return worker->Terminate; }

// Raises the flag, waits for the thread and closes its handle. The handle is then null, so a
// second call returns at once.
VOID WINAPI ClusWorkerTerminate(PCLUS_WORKER worker) {
    if (worker->hThread == nullptr) return;
    worker->Terminate = TRUE;
    // A worker that terminates itself would wait for its own end forever, so the wait is skipped
    // on its own thread.
    if (GetThreadId(worker->hThread) != GetCurrentThreadId()) WaitForSingleObject(worker->hThread, INFINITE);
    CloseHandle(worker->hThread);
    worker->hThread = nullptr;
}

}  // extern "C"
