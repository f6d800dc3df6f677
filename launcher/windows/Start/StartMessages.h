// The starter's message boxes: the usage, the missing service, and the failures and
// time-outs of installing and starting it.
#pragma once

#include <windows.h>

namespace start {

void ShowUsage();
void ShowNoService();
// `code` is the Win32 error or the wrapper's exit code.
void ShowInstallFailure(long code);
void ShowInstallTimeout();
void ShowStartFailure(long code);
void ShowStartTimeout();
// The command line holds a character that the ANSI code page cannot hold exactly.
void ShowCommandLineNotRepresentable();

}  // namespace start
