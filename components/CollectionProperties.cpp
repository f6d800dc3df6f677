#include "CollectionProperties.h"

#include "Dictionary.h"

#include <com/Object.h>

namespace kestrine {

HRESULT CollectionProperties::GetName(BSTR* name) const {
    win::Lock lock(section_);
    return name_.CopyTo(name);
}

HRESULT CollectionProperties::PutName(BSTR name) {
    com::Bstr stored(com::View(name));
    win::Lock lock(section_);
    name_ = std::move(stored);
    return S_OK;
}

std::wstring CollectionProperties::Delimiter() const {
    win::Lock lock(section_);
    return std::wstring(delimiter_.View());
}

HRESULT CollectionProperties::GetDelimiter(BSTR* delimiter) const {
    win::Lock lock(section_);
    return delimiter_.CopyTo(delimiter);
}

bool CollectionProperties::PutDelimiter(BSTR delimiter) {
    if (SysStringLen(delimiter) == 0) return false;
    com::Bstr stored(com::View(delimiter));
    win::Lock lock(section_);
    delimiter_ = std::move(stored);
    return true;
}

com::ComPtr<IDictionary> CollectionProperties::Attributes() const {
    win::Lock lock(section_);
    return attributes_;
}

HRESULT CollectionProperties::GetAttributes(IDictionary** attributes) {
    if (!attributes) return E_POINTER;
    *attributes = nullptr;
    win::Lock lock(section_);
    if (!attributes_) {
        com::ComPtr<Dictionary> created;
        const HRESULT hr = com::CreateObject(created);
        if (FAILED(hr)) return hr;
        attributes_ = com::ComPtr<IDictionary>(created.Get());
    }
    return attributes_.CopyTo(attributes);
}

HRESULT CollectionProperties::HasAttributes(VARIANT_BOOL* has) const {
    if (!has) return E_POINTER;
    *has = VARIANT_FALSE;
    const com::ComPtr<IDictionary> attributes = Attributes();
    LONG count = 0;
    if (attributes && SUCCEEDED(attributes->get_Count(&count)) && count > 0) *has = VARIANT_TRUE;
    return S_OK;
}

void CollectionProperties::ClearAttributes() const {
    if (const com::ComPtr<IDictionary> attributes = Attributes()) attributes->Clear();
}

HRESULT CollectionProperties::GetParent(IDispatch** parent) const {
    win::Lock lock(section_);
    return parent_.CopyTo(parent);
}

void CollectionProperties::PutParent(IDispatch* parent) {
    com::ComPtr<IDispatch> replaced(parent);
    {
        win::Lock lock(section_);
        parent_.Swap(replaced);
    }
    // The old parent is released here, outside the lock.
}

void CollectionProperties::Release() {
    com::ComPtr<IDictionary> attributes;
    com::ComPtr<IDispatch> parent;
    {
        win::Lock lock(section_);
        attributes_.Swap(attributes);
        parent_.Swap(parent);
    }
}

}  // namespace kestrine
