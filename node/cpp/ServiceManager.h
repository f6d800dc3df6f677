// The service helpers: the one service control manager handle that all resources of the
// process share, and the calls that the manager may hold for long, each handed off to a
// thread of its own and waited for within a limit (see HandedOffCall.h).
#pragma once

#include "HandedOffCall.h"
#include "ServiceProcess.h"
#include "SharedService.h"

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
    bool givenUp = false;  // the wait ended before the manager answered; the control goes on alone
    DWORD error = ERROR_SUCCESS;
};

// The manager holds a control for as long as the service's handler takes, up to its own
// time-out. A round whose control cannot be handed off (no memory, no thread) is a failed
// round with that error: the control is never sent without a bound.
StopRound ControlServiceTowardsStop(SharedService& service, bool& controlSucceeded, const WaitLimit& limit);

// ResUtilStopResourceService, which waits for the service to stop. Answered: `error` is
// its result.
Handoff StopResourceServiceWithin(const wchar_t* serviceName, const WaitLimit& limit, DWORD& error);

// The process the manager reports for the service now, opened to be ended, with its id;
// null when the manager reports none (the service stopped, or runs in a system process),
// does not answer within `limit`, the process cannot be opened, or the manager no longer
// reports it once it is open (see SameServiceProcess).
HANDLE OpenReportedProcess(const wchar_t* serviceName, const WaitLimit& limit, DWORD& processId);

// StartServiceW without arguments, which the manager holds until the service process has
// reported in. Answered: `error` is 0 or the start's failure.
Handoff StartServiceWithin(SharedService& service, const WaitLimit& limit, DWORD& error);

}  // namespace cluster
