/*
 * Hands out class objects from a fixed table of classes. GetClassObject finds the entry, creates
 * its factory on first use, caches it and answers from the cache; the factory passes
 * CreateInstance on to the entry's create function. The factory's reference count also drives the
 * module's lock count, and a critical section guards the cache.
 */
#include "ClassFactory.h"

#include "Module.h"

#include <new>

namespace com {
namespace {

class ClassFactory final : public IClassFactory {
public:
    ClassFactory(CreateFunction create, ClientReferences references)
        : create_(create), lockModule_(references == ClientReferences::LockModule) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    // The first reference is the creator's; every other one is a client's.
    STDMETHODIMP_(ULONG) AddRef() override {
        const LONG count = InterlockedIncrement(&references_);
        // Locks on the step from 1 to 2 and unlocks on the step back to 1, so several clients
        // together hold one module lock.
        if (count == 2 && lockModule_) Module::Lock();
        return static_cast<ULONG>(count);
    }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG count = InterlockedDecrement(&references_);
        if (count == 1 && lockModule_) Module::Unlock();
        if (count == 0) delete this;
        return static_cast<ULONG>(count);
    }

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        return create_(outer, iid, out);
    }
    // Counts whatever the ClientReferences choice was; each TRUE needs a matching FALSE.
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock)
            Module::Lock();
        else
            Module::Unlock();
        return S_OK;
    }

private:
    CreateFunction create_;
    const bool lockModule_;
    LONG references_ = 1;
};

}  // namespace

// The new object's count starts at 1, and that reference passes to the caller without an AddRef.
HRESULT CreateClassFactory(CreateFunction create, ClientReferences references, IClassFactory** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) ClassFactory(create, references);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Keeps the pointer without copying the entries, so the array must outlive the table. The cache
// starts with one null slot per entry, at the same index.
ClassTable::ClassTable(const ClassEntry* entries, size_t count)
    : entries_(entries), count_(count), factories_(count) {}

const ClassEntry* ClassTable::Find(REFCLSID clsid) const {
    for (const ClassEntry& entry : *this)
        if (IsEqualCLSID(*entry.clsid, clsid)) return &entry;
    return nullptr;
}

HRESULT ClassTable::GetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const ClassEntry* entry = Find(clsid);
    if (!entry) return CLASS_E_CLASSNOTAVAILABLE;
    ComPtr<IClassFactory> factory;
    {
        win::Lock lock(section_);
        ComPtr<IClassFactory>& cached = factories_[static_cast<size_t>(entry - entries_)];
        // A failed creation leaves the slot null, so the next request tries again.
        if (!cached) CreateClassFactory(entry->create, ClientReferences::LockModule, cached.Put());
        factory = cached;
    }
    // Runs outside the lock on a reference of its own, so a concurrent ReleaseClassObjects cannot
    // destroy the factory meanwhile.
    return factory ? factory->QueryInterface(iid, out) : E_OUTOFMEMORY;
}

HRESULT ClassTable::RegisterClasses(const std::wstring& serverPath) const {
    for (const ClassEntry& entry : *this) {
        const HRESULT hr = RegisterClassEntries(entry.registration, serverPath);
        // Entries registered before the failure stay registered.
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT ClassTable::UnregisterClasses() const {
    for (const ClassEntry& entry : *this) UnregisterClassEntries(entry.registration);
    return S_OK;
}

void ClassTable::ReleaseClassObjects() {
    win::Lock lock(section_);
    for (auto& factory : factories_) factory.Reset();
}

}  // namespace com
