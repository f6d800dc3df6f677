// The resource monitor's two callbacks, stored by the first successful Startup, and the
// library's way of logging and reporting status through them.
#pragma once

#include "ClusterApi.h"

namespace cluster {

// Keeps the first pair only: the monitor hands the same callbacks to every Startup.
void StoreCallbacks(PSET_RESOURCE_STATUS_ROUTINE setResourceStatus, PLOG_EVENT_ROUTINE logEvent);

PLOG_EVENT_ROUTINE LogEventCallback();

// Returns what the monitor answers (non-zero when it is ending the request), 0 without a monitor.
DWORD ReportStatus(RESOURCE_HANDLE resourceHandle, RESOURCE_STATUS& status);

// Passes the inserts through as the monitor's numbered inserts expect them: strings as
// UTF-16 pointers, numbers as 32-bit values.
template <class... Inserts>
void Log(RESOURCE_HANDLE resourceHandle, DWORD level, const wchar_t* format, Inserts... inserts) {
    if (PLOG_EVENT_ROUTINE log = LogEventCallback()) log(resourceHandle, level, format, inserts...);
}

// A resource id as the eight hexadecimal digits of the sanity-check texts.
inline DWORD IdForLog(RESID id) { return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(id)); }

}  // namespace cluster
