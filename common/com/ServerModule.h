// The four exports and the load/unload handling of an in-process server whose classes
// are one class table and whose type library is embedded as TYPELIB 1.
#pragma once

#include "ClassFactory.h"

#include <windows.h>

namespace com {

// DllMain's work: no thread notifications; at an unload by FreeLibrary the cached class
// objects and type information go (not at process exit, when the system DLLs they
// belong to may be gone already).
BOOL ServerDllMain(ClassTable& classes, HINSTANCE instance, DWORD reason, LPVOID reserved);

HRESULT ServerCanUnloadNow();

// Whether a server registers its embedded type library beside its classes (stand-ins
// that callers reach by name through IDispatch leave theirs unregistered).
enum class TypeLibraryRegistration { Register, Skip };

// The classes in table order, then the type library.
HRESULT RegisterServer(const ClassTable& classes,
                       TypeLibraryRegistration typeLibrary = TypeLibraryRegistration::Register);
// The classes' keys and the type library's registration; goes on after a failure and
// answers the first one.
HRESULT UnregisterServer(const ClassTable& classes,
                         TypeLibraryRegistration typeLibrary = TypeLibraryRegistration::Register);

}  // namespace com

// DllMain and the four exports of an in-process server whose classes are the array
// `entries` of com::ClassEntry; `typeLibrary` is a com::TypeLibraryRegistration.
#define COM_INPROC_SERVER_EXPORTS(entries, typeLibrary)                                                   \
    namespace {                                                                                           \
    com::ClassTable& ServerClasses() {                                                                    \
        static com::ClassTable table(entries, sizeof(entries) / sizeof((entries)[0]));                   \
        return table;                                                                                     \
    }                                                                                                     \
    }                                                                                                     \
    extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {                   \
        return com::ServerDllMain(ServerClasses(), instance, reason, reserved);                           \
    }                                                                                                     \
    STDAPI DllCanUnloadNow() { return com::ServerCanUnloadNow(); }                                        \
    STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {                                    \
        return ServerClasses().GetClassObject(clsid, iid, out);                                           \
    }                                                                                                     \
    STDAPI DllRegisterServer() { return com::RegisterServer(ServerClasses(), typeLibrary); }              \
    STDAPI DllUnregisterServer() { return com::UnregisterServer(ServerClasses(), typeLibrary); }
