// The web client's process: one per Windows session, a GUI program that is also the
// COM local server of the class Popup.
#include "popup.h"
#include "popupapp.h"

#include <com/LocalServer.h>

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <cstdlib>
#include <ctime>

namespace {

constexpr int kAnotherInstance = 255;
constexpr DWORD kShutdownTimeoutMs = 5000;
constexpr DWORD kShutdownPauseMs = 1000;

// COM-only mode: serves Popup objects until the shutdown monitor ends the loop.
int RunComServerLoop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

int RunProcess(const wchar_t* commandLine, int showCommand) {
    srand(static_cast<unsigned>(time(nullptr)));  // the client number is drawn on this thread
    CoInitialize(nullptr);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_COOL_CLASSES};
    InitCommonControlsEx(&controls);

    int exitCode = 0;
    {
        size_t classCount = 0;
        const com::ClassEntry* classes = ServerClasses(&classCount);
        com::LocalServer server(classes, classCount, kShutdownTimeoutMs, kShutdownPauseMs);
        const ComSwitch comSwitch = FindComSwitch(commandLine);
        if (comSwitch == ComSwitch::UnregServer) {
            exitCode = UnregisterServer();
        } else if (comSwitch == ComSwitch::RegServer) {
            exitCode = RegisterServer();
        } else {
            server.StartMonitor();
            server.RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED);
            server.ResumeClassObjects();
            exitCode = comSwitch == ComSwitch::Automation ? RunComServerLoop()
                                                          : RunApplication(commandLine, showCommand);
            server.RevokeClassObjects();
            Sleep(server.Pause());
        }
    }
    CoUninitialize();
    return exitCode;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
    HANDLE singleton = CreateMutexA(nullptr, TRUE, "Local\\vlpopup-singleton");
    if (singleton && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(singleton);
        return kAnotherInstance;
    }
    const int exitCode = RunProcess(GetCommandLineW(), showCommand);
    if (singleton) CloseHandle(singleton);
    return exitCode;
}
