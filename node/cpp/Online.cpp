// Online and its worker: bring the controlled service up through the service manager and
// report the resource online once the service runs.
#include "DependencyLists.h"
#include "EntryPoints.h"
#include "MonitorCallbacks.h"
#include "ServiceManager.h"

namespace cluster {
namespace {

// Pause between two status queries while the service is still starting.
constexpr DWORD kStartPollMs = 500;

// Outcome of one online attempt: the status to report last and the worker's result.
struct Outcome {
    DWORD error = ERROR_SUCCESS;
    // Kept apart from `error`: a worker told to end also returns a default Outcome, and
    // OnlineThread then neither logs a failure nor releases the service.
    bool failed = false;
};

Outcome Fail(DWORD error) { return Outcome{error, true}; }

// The handle of the service process, kept so that Terminate can end exactly this
// process: its id alone may belong to another one by then.
void RememberProcess(ResourceEntry& entry, const SERVICE_STATUS_PROCESS& service) {
    // Ending a system process would take down more than this service, so neither id nor handle is
    // recorded for one.
    if (service.dwServiceFlags & SERVICE_RUNS_IN_SYSTEM_PROCESS) return;
    entry.processId = service.dwProcessId;
    if (entry.process != nullptr) CloseHandle(entry.process);
    // The rights cover ending the process and waiting for its exit, nothing more. If the open
    // fails, `process` stays null although the id is recorded.
    entry.process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, service.dwProcessId);
}

// Runs on the worker. The state left in `status` is what OnlineThread reports at the end, so each
// step either sets it or relies on the failed state it starts with. The order matters: environment
// and start parameters must be in place before the service is started.
Outcome BringOnline(ResourceEntry& entry, PCLUS_WORKER worker, RESOURCE_STATUS& status) {
    const RESOURCE_HANDLE monitor = entry.monitorHandle;
    DWORD error = VerifyRequiredDependencies(entry);
    if (error != ERROR_SUCCESS) {
        Log(monitor, kLogError, L"OnlineThread: Required dependency not found. Error: %1!u!.\n", error);
        return Fail(error);
    }
    if (ClusWorkerCheckTerminate(worker)) return {};

    // A process gets its environment when it is created, so this has to come before the start.
    error = ResUtilSetResourceServiceEnvironment(entry.serviceName, entry.resource, LogEventCallback(), monitor);
    if (error != ERROR_SUCCESS) {
        Log(monitor, kLogError, L"OnlineThread: Failed to set service environment. Error: %1!u!.\n", error);
        return Fail(error);
    }
    // The stop and the start wait for the service; a worker told to end leaves them behind.
    const WaitLimit untilTerminated{kNoDeadline, worker};
    // A service that already runs would keep its old environment and parameters, so it is stopped
    // first and started afresh below.
    if (StopResourceServiceWithin(entry.serviceName, untilTerminated, error) == Handoff::kGivenUp) return {};
    if (error != ERROR_SUCCESS) {
        Log(monitor, kLogError, L"OnlineThread: Failed to stop the '%1!s!' service. Error: %2!u!.\n",
            entry.serviceName, error);
        return Fail(error);
    }
    if (ClusWorkerCheckTerminate(worker)) return {};

    SC_HANDLE manager = SharedServiceManager(error);
    SC_HANDLE service = nullptr;
    // Without a manager `service` stays null, and the checks below turn that into a failure even
    // if `error` reads success.
    if (manager != nullptr) {
        error = ResUtilSetResourceServiceStartParameters(entry.serviceName, manager, &service, LogEventCallback(),
                                                         monitor);
    }
    // SetService does not release what it replaces, so the handle and process of an earlier run
    // are let go first.
    ReleaseService(entry);
    if (service != nullptr) {
        SetService(entry, SharedService::Adopt(service));
        // A null entry service here means that no shared object could be made for the handle; an
        // error already reported by the call above takes precedence.
        if (entry.service == nullptr && error == ERROR_SUCCESS) error = ERROR_NOT_ENOUGH_MEMORY;
    } else if (error == ERROR_SUCCESS) {
        // Success without a handle must still fail, because the start below dereferences the
        // entry's service.
        error = ERROR_INVALID_HANDLE;
    }
    if (error != ERROR_SUCCESS) {
        Log(monitor, kLogError, L"OnlineThread: Failed to set service start parameters. Error: %1!u!.\n", error);
        return Fail(error);
    }
    if (StartServiceWithin(*entry.service, untilTerminated, error) == Handoff::kGivenUp) return {};
    // A service that is already running is no failure here; the loop below looks at its actual
    // state and decides.
    if (error != ERROR_SUCCESS && error != ERROR_SERVICE_ALREADY_RUNNING) {
        Log(monitor, kLogError, L"OnlineThread: Failed to start the '%1!s!' service. Error: %2!u!.\n",
            entry.serviceName, error);
        // The start's own error goes only into the log; the worker's result is this general one.
        return Fail(ERROR_SERVICE_NEVER_STARTED);
    }

    status.ResourceState = kStateOnlinePending;
    SERVICE_STATUS_PROCESS current{};
    DWORD lastCheckPoint = 0;
    // Only SERVICE_START_PENDING keeps the loop going; a service in another state leaves it at
    // once and is judged below.
    while (!ClusWorkerCheckTerminate(worker)) {
        DWORD needed = 0;
        if (!QueryServiceStatusEx(entry.service->Get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&current),
                                  sizeof current, &needed)) {
            error = GetLastError();
            Log(monitor, kLogError, L"OnlineThread: Failed to query service status for the '%1!s!' service. Error: %2!u!.\n",
                entry.serviceName, error);
            status.ResourceState = kStateFailed;
            return Fail(error);
        }
        if (current.dwCurrentState != SERVICE_START_PENDING) break;
        // Any change counts as progress, even to a lower number. With the service's check points
        // 0, 3, 3, 4 in successive queries, the reported one, which starts at 1, goes 1, 2, 2, 3.
        if (current.dwCheckPoint != lastCheckPoint) {
            lastCheckPoint = current.dwCheckPoint;
            ++status.CheckPoint;
        }
        if (ReportStatus(monitor, status) != 0) return {};  // the monitor is ending this request
        Sleep(kStartPollMs);
    }
    // Looks at the flag again, as it may have been set after the last query: a request being ended
    // is not reported online even if the service already runs.
    if (ClusWorkerCheckTerminate(worker)) {
        status.ResourceState = kStateFailed;
        return {};
    }
    // For example SERVICE_STOPPED, when the service gave up during its start.
    if (current.dwCurrentState != SERVICE_RUNNING) {
        Log(monitor, kLogError, L"OnlineThread: Failed to start the '%1!s!' service. Error: %2!u!.\n",
            entry.serviceName, DWORD{ERROR_SERVICE_NEVER_STARTED});
        return Fail(ERROR_SERVICE_NEVER_STARTED);
    }
    status.ResourceState = kStateOnline;
    // Comes before the report, which only OnlineThread sends, so that the process is on record
    // once the monitor learns that the resource is online.
    RememberProcess(entry, current);
    Log(monitor, kLogInformation, L"The '%1!s!' service is now online.\n", entry.serviceName);
    return {};
}

// The entry outlives this worker because Close ends the worker before it frees the entry.
DWORD WINAPI OnlineThread(PCLUS_WORKER worker, LPVOID parameter) {
    auto& entry = *static_cast<ResourceEntry*>(parameter);
    // Failed until proven otherwise: an early return from BringOnline that does not touch the
    // state reports a failure. The check point starts at 1.
    RESOURCE_STATUS status{kStateFailed, 1, 0, nullptr};
    const Outcome outcome = BringOnline(entry, worker, status);
    if (outcome.failed) {
        Log(entry.monitorHandle, kLogError, L"OnlineThread: Error %1!u! bringing resource online.\n", outcome.error);
        ReleaseService(entry);
        status.ResourceState = kStateFailed;
    }
    ReportStatus(entry.monitorHandle, status);
    return outcome.error;
}

}  // namespace

DWORD WINAPI Online(RESID resourceId, LPHANDLE eventHandle) {
    ResourceEntry* entry = CheckedEntry(resourceId, L"Online sanity check failed! resid = 0x%1!08x!.\n");
    if (entry == nullptr) return kErrorResourceNotFound;
    Log(entry->monitorHandle, kLogInformation, L"Online request.\n");
    // An earlier request's worker, Offline's included, is ended first, so two workers never act on
    // the entry together.
    return StartRequest(*entry, OnlineThread,
                        L"Online: Unable to start thread. Error: %1!u!.\n");
}

}  // namespace cluster
