#include "MonitorCallbacks.h"

#include <atomic>

namespace cluster {
namespace {
// Written once, before any resource exists, then only read from every thread.
std::atomic<PSET_RESOURCE_STATUS_ROUTINE> statusCallback{nullptr};
std::atomic<PLOG_EVENT_ROUTINE> logCallback{nullptr};
}  // namespace

void StoreCallbacks(PSET_RESOURCE_STATUS_ROUTINE setResourceStatus, PLOG_EVENT_ROUTINE logEvent) {
    if (logCallback.load() != nullptr) return;
    statusCallback.store(setResourceStatus);
    logCallback.store(logEvent);
}

PLOG_EVENT_ROUTINE LogEventCallback() { return logCallback.load(); }

DWORD ReportStatus(RESOURCE_HANDLE resourceHandle, RESOURCE_STATUS& status) {
    PSET_RESOURCE_STATUS_ROUTINE report = statusCallback.load();
    return report ? report(resourceHandle, &status) : 0;
}

}  // namespace cluster
