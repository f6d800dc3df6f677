// Which process the service manager's answers show to be a service's own, and so one that
// may be ended in its place.
#pragma once

#include <windows.h>
#include <winsvc.h>

namespace cluster {

// A process id that the manager reports as the service's own process: not 0, not of a
// stopped service, not a system process that the service only runs in.
inline bool OwnProcess(const SERVICE_STATUS_PROCESS& status) {
    return status.dwProcessId != 0 && status.dwCurrentState != SERVICE_STOPPED &&
           (status.dwServiceFlags & SERVICE_RUNS_IN_SYSTEM_PROCESS) == 0;
}

// Whether a process opened by id between two answers of the manager, `before` and
// `after`, is the service's: the manager reported that id as its own both times, and the
// process still runs. The manager holds a handle to a service's process for as long as
// it reports its id, so no other process can take the id meanwhile; an id that it
// reported once and no longer does may have passed to another process before the open.
inline bool SameServiceProcess(const SERVICE_STATUS_PROCESS& before, const SERVICE_STATUS_PROCESS& after,
                               bool stillRuns) {
    return stillRuns && OwnProcess(before) && OwnProcess(after) && after.dwProcessId == before.dwProcessId;
}

}  // namespace cluster
