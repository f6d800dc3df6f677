// The type library embedded in this module (resource TYPELIB 1), loaded from the
// module's own file once, so that late-bound calls never depend on what some other
// copy of the library registered.
#pragma once

#include <windows.h>
#include <oaidl.h>

namespace com {

class TypeLibrary {
public:
    // The vtable description of a dual interface, as ITypeInfo::Invoke needs it. The
    // pointer stays owned by the cache until Unload.
    static HRESULT InterfaceInfo(REFIID iid, ITypeInfo** borrowed);
    // The description the library itself gives for the interface (for GetTypeInfo).
    static HRESULT DispatchInfo(REFIID iid, ITypeInfo** borrowed);
    // Drops the cache; called when the module is unloaded by FreeLibrary, when no
    // object of the module is left.
    static void Unload();
};

}  // namespace com
