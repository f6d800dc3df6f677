// Start: installs, starts or console-runs the VL-4 node service through the service
// wrapper of the current folder.
#include "StartFlow.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR arguments, int) {
    return start::RunStarter(arguments ? arguments : "");
}
