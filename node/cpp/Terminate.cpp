// Terminate: stop the service at once within a bound of rounds and time, then end the
// process it ran in if that still runs, or the one it is starting in.
#include "EntryPoints.h"
#include "MonitorCallbacks.h"
#include "ServiceManager.h"

#include <algorithm>

namespace cluster {
namespace {

constexpr int kMaxRounds = 100;
constexpr ULONGLONG kBudgetMs = 30000;
constexpr DWORD kRetryMs = 300;
// A service that reported STOPPED is given this long for its process to end by itself.
constexpr DWORD kProcessExitMs = 2000;
// After the rounds, for the manager to name the service's process (it may hold the query).
constexpr ULONGLONG kLookUpMs = 5000;

// The time left until `deadline`.
DWORD Remaining(ULONGLONG deadline) {
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

// At most 100 rounds and at most until `deadline`, whichever ends first: a control that
// the manager holds (a hung handler) is waited for only as long as the budget lasts.
// True when the service stopped or died, false when the rounds gave up.
bool StopWithinBudget(ResourceEntry& entry, ULONGLONG deadline) {
    const RESOURCE_HANDLE monitor = entry.monitorHandle;
    bool controlSucceeded = false;
    for (int round = 1;; ++round) {
        const StopRound result = ControlServiceTowardsStop(*entry.service, controlSucceeded, WaitLimit{deadline});
        if (result.stopped) {
            Log(monitor, kLogInformation, L"Terminate: The '%1!s!' service stopped.\n", entry.serviceName);
            return true;
        }
        if (result.died) {
            Log(monitor, kLogInformation, L"Terminate: Service died; status = %1!u!.\n", result.error);
            return true;
        }
        if (round >= kMaxRounds || Remaining(deadline) == 0) break;
        Log(monitor, kLogInformation, L"Terminate: retrying...\n");
        Sleep(std::min(kRetryMs, Remaining(deadline)));
        if (Remaining(deadline) == 0) break;
    }
    Log(monitor, kLogError, L"Terminate: Service did not stop; giving up.\n");
    return false;
}

void EndProcess(const ResourceEntry& entry, HANDLE process, DWORD processId) {
    Log(entry.monitorHandle, kLogInformation, L"Terminate: Terminating processid %1!u!\n", processId);
    TerminateProcess(process, 0);
}

// The process the service ran in when it came online (through the handle opened then,
// so that a process that took over its id is never hit), when it still runs.
void EndRecordedProcess(const ResourceEntry& entry, DWORD graceMs) {
    if (entry.process == nullptr || WaitForSingleObject(entry.process, graceMs) != WAIT_TIMEOUT) return;
    EndProcess(entry, entry.process, entry.processId);
}

// The process the manager reports for the service now. A service that is still starting
// has one before the worker recorded any, and would come up by itself after Terminate.
void EndReportedProcess(const ResourceEntry& entry) {
    DWORD processId = 0;
    HANDLE process = OpenReportedProcess(entry.serviceName, WaitLimit{GetTickCount64() + kLookUpMs}, processId);
    if (process == nullptr) return;
    if (processId != entry.processId) EndProcess(entry, process, processId);  // else ended above
    CloseHandle(process);
}

}  // namespace

VOID WINAPI Terminate(RESID resourceId) {
    ResourceEntry* entry = CheckedEntry(resourceId, L"Terminate resource sanity check failed! resid = 0x%1!08x!.\n");
    if (entry == nullptr) return;
    // The budget counts from the call, the previous request's wind-down included.
    const ULONGLONG deadline = GetTickCount64() + kBudgetMs;
    Log(entry->monitorHandle, kLogInformation, L"Terminate request.\n");
    StopWorker(*entry);
    bool stopped = false;
    if (entry->service != nullptr) stopped = StopWithinBudget(*entry, deadline);
    EndRecordedProcess(*entry, stopped ? kProcessExitMs : 0);
    if (entry->service != nullptr && (!stopped || entry->process == nullptr)) EndReportedProcess(*entry);
    ReleaseService(*entry);
    ResUtilRemoveResourceServiceEnvironment(entry->serviceName, LogEventCallback(), entry->monitorHandle);
}

}  // namespace cluster
