// A VARIANT that this scope owns.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <new>
#include <string_view>

namespace com {

// VariantCopy for a source that is not changed (the system header takes it non-const).
inline HRESULT CopyVariant(VARIANT* target, const VARIANT& source) {
    return VariantCopy(target, const_cast<VARIANT*>(&source));
}

// A system call's answer, with a memory allocation that it could not make turned into
// std::bad_alloc, as C++ allocations fail: so that running out of memory never reads as
// a value of the wrong type.
inline HRESULT ThrowIfOutOfMemory(HRESULT hr) {
    if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
    return hr;
}

// A copy, a conversion or a string that cannot be allocated throws std::bad_alloc.
class Variant : public VARIANT {
public:
    Variant() { VariantInit(this); }
    ~Variant() { VariantClear(this); }
    Variant(const Variant& other) : Variant() { ThrowIfOutOfMemory(CopyVariant(this, other)); }
    Variant(Variant&& other) noexcept : Variant() { Swap(other); }
    Variant& operator=(const Variant& other) {
        if (this != &other) Variant(other).Swap(*this);
        return *this;
    }
    Variant& operator=(Variant&& other) noexcept {
        Variant(std::move(other)).Swap(*this);
        return *this;
    }

    // A VT_BSTR holding a copy of `text`.
    static Variant FromString(std::wstring_view text) {
        Variant v;
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!v.bstrVal) throw std::bad_alloc();
        return v;
    }
    static Variant FromLong(LONG value) {
        Variant v;
        v.vt = VT_I4;
        v.lVal = value;
        return v;
    }

    // Stores a copy of `source`, with a by-reference value copied as the value it refers to.
    HRESULT CopyFrom(const VARIANT& source) {
        Variant copy;
        const HRESULT hr = ThrowIfOutOfMemory(VariantCopyInd(&copy, const_cast<VARIANT*>(&source)));
        if (SUCCEEDED(hr)) Swap(copy);
        return hr;
    }
    // Moves the value into an out parameter, leaving this Empty.
    void MoveTo(VARIANT* out) {
        *out = *this;
        VariantInit(this);
    }
    // The standard conversion of `source` to a string (VT_BSTR), without flags.
    HRESULT ChangeToString(const VARIANT& source) {
        Variant text;
        const HRESULT hr = ThrowIfOutOfMemory(VariantChangeType(&text, const_cast<VARIANT*>(&source), 0, VT_BSTR));
        if (SUCCEEDED(hr)) Swap(text);
        return hr;
    }
    void Clear() { VariantClear(this); }
    void Swap(Variant& other) noexcept {
        VARIANT t = *this;
        *static_cast<VARIANT*>(this) = other;
        *static_cast<VARIANT*>(&other) = t;
    }
};

}  // namespace com
