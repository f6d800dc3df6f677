// The string properties of the library's classes: a put stores a copy, a get hands out a
// copy (null for a null value, or for an empty one where the class says so).
#pragma once

#include <com/Bstr.h>

namespace kestrine {

inline HRESULT StoreStringCopy(com::Bstr& field, BSTR value) {
    com::Bstr copy = com::Bstr::CopyOfBstr(value);
    if (value && copy.IsNull()) return E_OUTOFMEMORY;
    field = std::move(copy);
    return S_OK;
}

// Empty: the value as stored (null stays null); Null: an empty value answers null;
// EmptyString: a null value answers a new empty string.
enum class EmptyAs { Empty, Null, EmptyString };

inline HRESULT CopyStringOut(const com::Bstr& field, BSTR* out, EmptyAs empty = EmptyAs::Empty) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (empty == EmptyAs::Null && field.IsEmpty()) return S_OK;
    if (empty == EmptyAs::EmptyString && field.IsNull()) {
        *out = SysAllocStringLen(L"", 0);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    return field.CopyTo(out);
}

}  // namespace kestrine
