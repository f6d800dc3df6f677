#include "TypeLibrary.h"

#include "ComPtr.h"
#include "Module.h"

#include "../win/CriticalSection.h"

#include <oleauto.h>

#include <vector>

namespace com {
namespace {

struct CachedInterface {
    IID iid;
    ComPtr<ITypeInfo> dispatchInfo;
    ComPtr<ITypeInfo> interfaceInfo;
};

struct Cache {
    win::CriticalSection section;
    ComPtr<ITypeLib> library;
    std::vector<CachedInterface> interfaces;
};

// Created on first use and deleted by Unload (at FreeLibrary); at process exit it is left
// alone, since the system DLLs its type library objects belong to may be gone already.
Cache*& CachePointer() {
    static Cache* cache = new Cache;
    return cache;
}

HRESULT Describe(Cache& cache, REFIID iid, CachedInterface** found) {
    for (auto& entry : cache.interfaces) {
        if (IsEqualIID(entry.iid, iid)) {
            *found = &entry;
            return S_OK;
        }
    }
    if (!cache.library) {
        const HRESULT hr = LoadTypeLibEx(Module::FilePath().c_str(), REGKIND_NONE, cache.library.Put());
        if (FAILED(hr)) return hr;
    }
    CachedInterface entry{iid, {}, {}};
    HRESULT hr = cache.library->GetTypeInfoOfGuid(iid, entry.dispatchInfo.Put());
    if (FAILED(hr)) return hr;
    // A dual interface is described as a dispinterface; its vtable half is the type
    // referenced at index -1.
    entry.interfaceInfo = entry.dispatchInfo;
    HREFTYPE vtableHalf = 0;
    if (SUCCEEDED(entry.dispatchInfo->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtableHalf))) {
        ComPtr<ITypeInfo> vtableInfo;
        if (SUCCEEDED(entry.dispatchInfo->GetRefTypeInfo(vtableHalf, vtableInfo.Put())))
            entry.interfaceInfo = vtableInfo;
    }
    cache.interfaces.push_back(std::move(entry));
    *found = &cache.interfaces.back();
    return S_OK;
}

HRESULT Lookup(REFIID iid, ITypeInfo** borrowed, bool vtableHalf) {
    if (!borrowed) return E_POINTER;
    *borrowed = nullptr;
    Cache* loaded = CachePointer();
    if (!loaded) return E_UNEXPECTED;
    Cache& cache = *loaded;
    win::Lock lock(cache.section);
    CachedInterface* entry = nullptr;
    const HRESULT hr = Describe(cache, iid, &entry);
    if (FAILED(hr)) return hr;
    *borrowed = vtableHalf ? entry->interfaceInfo.Get() : entry->dispatchInfo.Get();
    return S_OK;
}

}  // namespace

HRESULT TypeLibrary::InterfaceInfo(REFIID iid, ITypeInfo** borrowed) { return Lookup(iid, borrowed, true); }
HRESULT TypeLibrary::DispatchInfo(REFIID iid, ITypeInfo** borrowed) { return Lookup(iid, borrowed, false); }

void TypeLibrary::Unload() {
    Cache*& cache = CachePointer();
    delete cache;
    cache = nullptr;
}

}  // namespace com
