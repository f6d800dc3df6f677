// kxCard's entry points: load and unload, class objects, registration.
#include "Classes.h"

#include <com/ServerModule.h>

// Windows calls this under the loader lock, so code reached from here must not load libraries or
// wait for other threads.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    return com::ServerDllMain(kxcard::Classes(), instance, reason, reserved);
}

STDAPI DllCanUnloadNow() { return com::ServerCanUnloadNow(); }
STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    return kxcard::Classes().GetClassObject(clsid, iid, out);
}
// Uses the same Classes() as DllGetClassObject, which keeps registration and creation in step.
STDAPI DllRegisterServer() { return com::RegisterServer(kxcard::Classes()); }
STDAPI DllUnregisterServer() { return com::UnregisterServer(kxcard::Classes()); }
