// Class objects and the module's class table: the code behind DllGetClassObject,
// DllCanUnloadNow, DllRegisterServer and DllUnregisterServer.
#pragma once

#include "ComPtr.h"
#include "Registration.h"

#include "../win/CriticalSection.h"

#include <objbase.h>

#include <cstddef>
#include <vector>

namespace com {

using CreateFunction = HRESULT (*)(IUnknown* outer, REFIID iid, void** out);

// Whether a client's reference to a class object keeps the module alive. An in-process
// server's does (COM asks DllCanUnloadNow); a local server's does not, since COM holds
// one for as long as the class is registered: there only LockServer counts.
enum class ClientReferences { LockModule, DoNotLock };

// A class object that makes its objects with `create`; the caller gets the first
// reference, which never locks the module.
HRESULT CreateClassFactory(CreateFunction create, ClientReferences references, IClassFactory** out);

struct ClassEntry {
    const CLSID* clsid;
    CreateFunction create;  // e.g. &CreateInstance<TheClass>
    ClassRegistration registration;
};

// The class objects of one class table, each created on its first request and kept
// until Release. A class object keeps the module loaded only while a client holds it
// or has locked the server with it; the table's own cached reference does not count.
class ClassTable {
public:
    ClassTable(const ClassEntry* entries, size_t count);
    ClassTable(const ClassTable&) = delete;
    ClassTable& operator=(const ClassTable&) = delete;

    // Unknown CLSID: CLASS_E_CLASSNOTAVAILABLE with a null out pointer.
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out);
    const ClassEntry* Find(REFCLSID clsid) const;

    // In table order; registration stops at the first failure and returns it,
    // unregistration goes on through the whole table.
    HRESULT RegisterClasses(const std::wstring& serverPath) const;
    HRESULT UnregisterClasses() const;

    // Drops the cached class objects (module unload).
    void ReleaseClassObjects();

    const ClassEntry* begin() const { return entries_; }
    const ClassEntry* end() const { return entries_ + count_; }

private:
    const ClassEntry* entries_;
    size_t count_;
    win::CriticalSection section_;
    std::vector<ComPtr<IClassFactory>> factories_;  // the table's own references
};

}  // namespace com
