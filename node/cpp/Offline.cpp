// Offline and its worker: stop the controlled service and report the resource offline.
#include "EntryPoints.h"
#include "MonitorCallbacks.h"

namespace cluster {
namespace {

constexpr DWORD kStopRetryMs = 300;

void EndOffline(ResourceEntry& entry, DWORD state) {
    RESOURCE_STATUS status{state, 1, 0, nullptr};
    entry.state = state;
    ReportStatus(entry.monitorHandle, status);
}

DWORD WINAPI OfflineThread(PCLUS_WORKER worker, LPVOID parameter) {
    auto& entry = *static_cast<ResourceEntry*>(parameter);
    const RESOURCE_HANDLE monitor = entry.monitorHandle;
    if (entry.service == nullptr) {
        EndOffline(entry, kStateOffline);
        return ERROR_SUCCESS;
    }
    bool controlSucceeded = false;
    for (;;) {
        if (ClusWorkerCheckTerminate(worker)) {
            ResUtilRemoveResourceServiceEnvironment(entry.serviceName, LogEventCallback(), monitor);
            EndOffline(entry, kStateFailed);
            return ERROR_SUCCESS;
        }
        const StopRound round = ControlServiceTowardsStop(entry.service, controlSucceeded);
        if (round.stopped) {
            Log(monitor, kLogInformation, L"OfflineThread: The '%1!s!' service stopped.\n", entry.serviceName);
            break;
        }
        if (round.died) {
            Log(monitor, kLogInformation,
                L"OfflineThread: The '%1!s!' service died or is not active any more; status = %2!u!.\n",
                entry.serviceName, round.error);
            break;
        }
        Log(monitor, kLogInformation, L"OfflineThread: retrying...\n");
        Sleep(kStopRetryMs);
    }
    ReleaseService(entry);
    Log(monitor, kLogInformation, L"OfflineThread: Service is now offline.\n");
    ResUtilRemoveResourceServiceEnvironment(entry.serviceName, LogEventCallback(), monitor);
    EndOffline(entry, kStateOffline);
    return ERROR_SUCCESS;
}

}  // namespace

StopRound ControlServiceTowardsStop(SC_HANDLE service, bool& controlSucceeded) {
    SERVICE_STATUS current{};
    StopRound round;
    if (ControlService(service, controlSucceeded ? SERVICE_CONTROL_INTERROGATE : SERVICE_CONTROL_STOP, &current)) {
        controlSucceeded = true;
        round.stopped = current.dwCurrentState == SERVICE_STOPPED;
        return round;
    }
    round.error = GetLastError();
    round.died = round.error == ERROR_SERVICE_NOT_ACTIVE || round.error == ERROR_EXCEPTION_IN_SERVICE ||
                 round.error == ERROR_PROCESS_ABORTED;
    return round;
}

DWORD WINAPI Offline(RESID resourceId) {
    ResourceEntry* entry = CheckedEntry(resourceId, L"Offline resource sanity check failed! resid = 0x%1!08x!.\n");
    if (entry == nullptr) return kErrorResourceNotFound;
    Log(entry->monitorHandle, kLogInformation, L"Offline request.\n");
    return StartRequest(*entry, kStateOfflinePending, OfflineThread,
                        L"Offline: Unable to start thread. Error: %1!u!.\n");
}

}  // namespace cluster
