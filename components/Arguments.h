// How members read their VARIANT arguments: one level of reference removed, the
// optional-argument marker, objects and Nothing.
#pragma once

#include <com/ComPtr.h>

#include <oaidl.h>

namespace kestrine {

// An argument given by reference to a VARIANT (as scripts pass variables), read
// through once.
inline const VARIANT& Dereferenced(const VARIANT& value) {
    return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

// The marker of an optional argument that was left out.
inline bool IsMissing(const VARIANT& value) { return value.vt == VT_ERROR && value.scode == DISP_E_PARAMNOTFOUND; }

inline bool IsMissingOrEmpty(const VARIANT& value) { return value.vt == VT_EMPTY || IsMissing(value); }

// An object reference (by value or by reference), Nothing included.
inline bool IsObject(const VARIANT& value) {
    const VARTYPE type = value.vt & ~VT_BYREF;
    return type == VT_DISPATCH || type == VT_UNKNOWN;
}

// The object an argument holds, or null (Nothing, or no object at all).
inline IUnknown* ObjectIn(const VARIANT& value) {
    if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) return value.punkVal;
    if (value.vt == (VT_BYREF | VT_DISPATCH) || value.vt == (VT_BYREF | VT_UNKNOWN))
        return value.ppunkVal ? *value.ppunkVal : nullptr;
    return nullptr;
}

// The object an argument or a stored value holds (through one reference to a VARIANT) as
// `Interface`, or null when it holds none or the object does not have that interface.
template <class Interface>
com::ComPtr<Interface> ObjectAs(const VARIANT& value) {
    com::ComPtr<Interface> found;
    if (IUnknown* object = ObjectIn(Dereferenced(value))) object->QueryInterface(__uuidof(Interface), found.PutVoid());
    return found;
}

}  // namespace kestrine
