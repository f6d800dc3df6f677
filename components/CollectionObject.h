// The members that IList and IDictionary share to the letter (Name, Delimiter, Parent,
// HasAttributes), implemented once over CollectionProperties, and what their text
// forms share.
#pragma once

#include "CollectionProperties.h"
#include "KestrineObject.h"
#include "Nesting.h"

#include <com/Variant.h>

namespace kestrine {

template <class Derived, class Interface>
class CollectionObject : public KestrineObject<Derived, Interface> {
public:
    STDMETHODIMP get_Name(BSTR* name) override { return properties_.GetName(name); }
    STDMETHODIMP put_Name(BSTR name) override { return properties_.PutName(name); }
    STDMETHODIMP get_HasAttributes(VARIANT_BOOL* has) override { return properties_.HasAttributes(has); }
    STDMETHODIMP get_Delimiter(BSTR* delimiter) override { return properties_.GetDelimiter(delimiter); }
    STDMETHODIMP put_Delimiter(BSTR delimiter) override {
        if (!properties_.PutDelimiter(delimiter))
            return this->Error(L"Delimiter cannot be an empty string", DISP_E_PARAMNOTOPTIONAL);
        return S_OK;
    }
    STDMETHODIMP get_Parent(IDispatch** parent) override { return properties_.GetParent(parent); }
    STDMETHODIMP put_Parent(IDispatch* parent) override {
        properties_.PutParent(parent);
        return S_OK;
    }

protected:
    // AsString get: runs `write(text)` with the error of too deep a nesting reported for
    // this class.
    template <class Writer>
    HRESULT WriteText(BSTR* text, Writer&& write) const {
        if (!text) return E_POINTER;
        *text = nullptr;
        return this->Trapped([&]() { return NestingChecked(write(text)); });
    }
    HRESULT NestingChecked(HRESULT hr) const {
        return hr == kNestingTooDeep ? this->Error(kNestingTooDeepText, hr) : hr;
    }
    // Item put of the whole collection (empty key, position 0): loads the item's string
    // value as text; an item without one is refused with `refusal`. Runs inside
    // Trapped: a conversion that ran out of memory throws, and is reported as such.
    HRESULT LoadFromItem(const VARIANT& item, const wchar_t* refusal) {
        com::Variant text;
        const HRESULT hr = text.ChangeToString(item);
        if (FAILED(hr)) return this->Error(refusal, E_FAIL);
        return static_cast<Derived*>(this)->put_AsString(text.bstrVal);
    }

    CollectionProperties properties_;
};

}  // namespace kestrine
