// The library's entry points: load and unload, class objects, registration.
#include "Classes.h"
#include "XmlParser.h"

#include <com/Module.h>
#include <com/Registration.h>
#include <com/TypeLibrary.h>

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        // Unloaded by FreeLibrary (not at process exit, when the system DLLs these
        // objects belong to may already be gone).
        kestrine::Classes().ReleaseClassObjects();
        com::TypeLibrary::Unload();
        kestrine::ReleaseXmlParser();
    }
    return TRUE;
}

STDAPI DllCanUnloadNow() { return com::Module::LockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    return kestrine::Classes().GetClassObject(clsid, iid, out);
}

STDAPI DllRegisterServer() {
    const std::wstring& path = com::Module::FilePath();
    const HRESULT hr = kestrine::Classes().RegisterClasses(path);
    return FAILED(hr) ? hr : com::RegisterModuleTypeLibrary(path);
}

STDAPI DllUnregisterServer() { return kestrine::Classes().UnregisterClasses(); }
