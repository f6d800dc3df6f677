// Start: installs, starts or console-runs the VL-4 node service through the service
// wrapper of the current folder.
#include "StartFlow.h"
#include "StartMessages.h"

#include <win/Text.h>

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR arguments, int) {
    // The ANSI arguments hold look-alikes of what the code page lacks ("\u0141odz" as
    // "Lodz", another configuration): take them only when they are the command line exactly.
    if (!win::ToMultiByteExact(GetCommandLineW())) {
        start::ShowCommandLineNotRepresentable();
        return start::kFailed;
    }
    return start::RunStarter(arguments ? arguments : "");
}
