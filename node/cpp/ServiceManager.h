// The service helpers: the one service control manager handle that all resources of the
// process share, and the stopping rounds of Offline and Terminate.
#pragma once

#include <windows.h>
#include <winsvc.h>

namespace cluster {

// Opens the handle on first use (under a lock, so two resources opening at once get the
// same one); null with `error` set when the manager cannot be opened.
SC_HANDLE SharedServiceManager(DWORD& error);

// At library unload.
void CloseSharedServiceManager();

// One round of stopping a service: the first control is STOP, every one after a
// successful control INTERROGATE.
struct StopRound {
    bool stopped = false;  // the service reported STOPPED
    bool died = false;     // the control failed as for a service that is gone
    bool pending = false;  // the control had not returned when the wait ended
    DWORD error = ERROR_SUCCESS;
};

// Sends the round's control on a thread of its own and waits at most `waitMs` for its
// answer (INFINITE: until it comes): the manager holds a control for as long as the
// service's handler takes, up to its own time-out. When the wait ends first the round is
// pending, and the pending control takes `service` over (closing it once the manager
// answers); `service` is then null.
StopRound ControlServiceTowardsStop(SC_HANDLE& service, bool& controlSucceeded, DWORD waitMs);

}  // namespace cluster
