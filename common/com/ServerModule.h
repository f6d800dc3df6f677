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
// The classes in table order, then the type library.
HRESULT RegisterServer(const ClassTable& classes);
// The classes' keys and the type library's registration; goes on after a failure and
// answers the first one.
HRESULT UnregisterServer(const ClassTable& classes);

}  // namespace com
