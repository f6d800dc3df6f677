// Readies a printer and the spooler for print release before monitoring: the printer
// must queue its jobs (spooled, not direct; RAW only before Windows 7), the spooler must
// not pool server files, and on Windows XP the printer needs its own spool directory.
#pragma once

#include <windows.h>

namespace agent {

// Every failure is ignored: monitoring goes on with whatever could be done.
void PrepareSpooler(HANDLE printer);

}  // namespace agent
