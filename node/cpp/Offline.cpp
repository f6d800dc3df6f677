// Offline and its worker: stop the controlled service and report the resource offline.
#include "EntryPoints.h"
#include "MonitorCallbacks.h"
#include "ServiceManager.h"

namespace cluster {
namespace {

constexpr DWORD kStopRetryMs = 300;

void EndOffline(const ResourceEntry& entry, DWORD state) {
    RESOURCE_STATUS status{state, 1, 0, nullptr};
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
        // A control that the manager holds is left to itself once the worker is told to
        // end, so that the request that ends it never waits for the service's handler.
        const StopRound round = ControlServiceTowardsStop(*entry.service, controlSucceeded, WaitLimit{kNoDeadline, worker});
        if (round.givenUp) continue;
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

DWORD WINAPI Offline(RESID resourceId) {
    ResourceEntry* entry = CheckedEntry(resourceId, L"Offline resource sanity check failed! resid = 0x%1!08x!.\n");
    if (entry == nullptr) return kErrorResourceNotFound;
    Log(entry->monitorHandle, kLogInformation, L"Offline request.\n");
    return StartRequest(*entry, OfflineThread,
                        L"Offline: Unable to start thread. Error: %1!u!.\n");
}

}  // namespace cluster
