// Terminate: stop the service at once, within a bounded number of rounds, and end its
// process when it will not stop.
#include "EntryPoints.h"
#include "MonitorCallbacks.h"

namespace cluster {
namespace {

constexpr int kMaxRounds = 100;
constexpr ULONGLONG kBudgetMs = 30000;
constexpr DWORD kRetryMs = 300;

// True when the service stopped or died, false when the rounds gave up. The budget is
// spent in 300 ms steps, not read off the clock, so a loaded machine still gets its
// 100 rounds.
bool StopWithinBudget(const ResourceEntry& entry) {
    const RESOURCE_HANDLE monitor = entry.monitorHandle;
    ULONGLONG spent = 0;
    bool controlSucceeded = false;
    for (int round = 1;; ++round) {
        const StopRound result = ControlServiceTowardsStop(entry.service, controlSucceeded);
        if (result.stopped) {
            Log(monitor, kLogInformation, L"Terminate: The '%1!s!' service stopped.\n", entry.serviceName);
            return true;
        }
        if (result.died) {
            Log(monitor, kLogInformation, L"Terminate: Service died; status = %1!u!.\n", result.error);
            return true;
        }
        if (round >= kMaxRounds || spent >= kBudgetMs) {
            Log(monitor, kLogError, L"Terminate: Service did not stop; giving up.\n");
            return false;
        }
        Log(monitor, kLogInformation, L"Terminate: retrying...\n");
        Sleep(kRetryMs);
        spent += kRetryMs;
    }
}

// Only the process the service ran in when it came online, and only while it still runs.
void EndServiceProcess(const ResourceEntry& entry) {
    if (entry.process == nullptr || WaitForSingleObject(entry.process, 0) != WAIT_TIMEOUT) return;
    Log(entry.monitorHandle, kLogInformation, L"Terminate: Terminating processid %1!u!\n", entry.processId);
    TerminateProcess(entry.process, 0);
}

}  // namespace

VOID WINAPI Terminate(RESID resourceId) {
    ResourceEntry* entry = CheckedEntry(resourceId, L"Terminate resource sanity check failed! resid = 0x%1!08x!.\n");
    if (entry == nullptr) return;
    Log(entry->monitorHandle, kLogInformation, L"Terminate request.\n");
    StopWorker(*entry);
    if (entry->service != nullptr) {
        if (!StopWithinBudget(*entry)) EndServiceProcess(*entry);
        ReleaseService(*entry);
    }
    ResUtilRemoveResourceServiceEnvironment(entry->serviceName, LogEventCallback(), entry->monitorHandle);
    entry->state = kStateFailed;
}

}  // namespace cluster
