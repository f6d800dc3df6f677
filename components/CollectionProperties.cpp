/*
 * Keeps the name, delimiter, attributes dictionary and parent of a collection consistent across
 * threads behind one lock. Setters prepare the new value before they take the lock, and getters
 * copy the value out while holding it. Where the attributes dictionary or a replaced object has to
 * be called or released, a counted reference is first moved or copied to a local, and the lock is
 * let go.
 */
#include "CollectionProperties.h"

#include "Dictionary.h"

#include <com/Object.h>

namespace kestrine {

namespace {

HRESULT CopyOut(const std::wstring& text, BSTR* out) {
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT CollectionProperties::GetName(BSTR* name) const {
    if (!name) return E_POINTER;
    *name = nullptr;
    win::SlimGuard lock(section_);
    // An unset name answers S_OK with a null string, so callers must not take null for a failure.
    return name_ ? CopyOut(*name_, name) : S_OK;
}

HRESULT CollectionProperties::PutName(BSTR name) {
    std::wstring stored(com::View(name));
    win::SlimGuard lock(section_);
    name_ = std::move(stored);
    return S_OK;
}

std::wstring CollectionProperties::Delimiter() const {
    win::SlimGuard lock(section_);
    return delimiter_;
}

HRESULT CollectionProperties::GetDelimiter(BSTR* delimiter) const {
    if (!delimiter) return E_POINTER;
    win::SlimGuard lock(section_);
    return CopyOut(delimiter_, delimiter);
}

bool CollectionProperties::PutDelimiter(BSTR delimiter) {
    // SysStringLen is 0 for a null BSTR as well, so one test refuses both.
    if (SysStringLen(delimiter) == 0) return false;
    std::wstring stored(com::View(delimiter));
    win::SlimGuard lock(section_);
    delimiter_ = std::move(stored);
    return true;
}

com::ComPtr<IDictionary> CollectionProperties::Attributes() const {
    win::SlimGuard lock(section_);
    return attributes_;
}

HRESULT CollectionProperties::GetAttributes(IDictionary** attributes) {
    if (!attributes) return E_POINTER;
    *attributes = nullptr;
    win::SlimGuard lock(section_);
    // Test and creation share one lock, so two first calls cannot each make a dictionary. A failed
    // creation leaves the field empty, and the next call tries again.
    if (!attributes_) {
        com::ComPtr<Dictionary> created;
        const HRESULT hr = com::CreateObject(created);
        if (FAILED(hr)) return hr;
        attributes_ = com::ComPtr<IDictionary>(created->Exposed());
    }
    return attributes_.CopyTo(attributes);
}

HRESULT CollectionProperties::HasAttributes(VARIANT_BOOL* has) const {
    if (!has) return E_POINTER;
    *has = VARIANT_FALSE;
    // The local reference keeps the dictionary alive during get_Count even if Release empties the
    // field meanwhile.
    const com::ComPtr<IDictionary> attributes = Attributes();
    LONG count = 0;
    if (attributes && SUCCEEDED(attributes->get_Count(&count)) && count > 0) *has = VARIANT_TRUE;
    return S_OK;
}

void CollectionProperties::ClearAttributes() const {
    if (const com::ComPtr<IDictionary> attributes = Attributes()) attributes->Clear();
}

HRESULT CollectionProperties::GetParent(IDispatch** parent) const {
    win::SlimGuard lock(section_);
    return parent_.CopyTo(parent);
}

void CollectionProperties::PutParent(IDispatch* parent) {
    com::ComPtr<IDispatch> replaced(parent);
    {
        win::SlimGuard lock(section_);
        parent_.Swap(replaced);
    }
    // The old parent is released here, outside the lock.
}

void CollectionProperties::Release() {
    // Declared outside the block so that both references are dropped after the lock is released.
    // The swaps leave the fields empty.
    com::ComPtr<IDictionary> attributes;
    com::ComPtr<IDispatch> parent;
    {
        win::SlimGuard lock(section_);
        attributes_.Swap(attributes);
        parent_.Swap(parent);
    }
}

}  // namespace kestrine
