// The one service control manager handle that all resources of the process share.
#pragma once

#include <windows.h>
#include <winsvc.h>

namespace cluster {

// Opens the handle on first use (under a lock, so two resources opening at once get the
// same one); null with `error` set when the manager cannot be opened.
SC_HANDLE SharedServiceManager(DWORD& error);

// At library unload.
void CloseSharedServiceManager();

}  // namespace cluster
