// Calls into an automation object by member name through IDispatch, as a script does:
// for platform objects that we reach by ProgID and do not compile against (ADO, ASP).
// A failing member answers with the callee's own HRESULT, and the exception it raised
// becomes the calling thread's error info, so a caller can hand both on unchanged.
#pragma once

#include "ComPtr.h"
#include "Variant.h"

#include <oaidl.h>

#include <string_view>

namespace com {

// The optional-argument marker (VT_ERROR, DISP_E_PARAMNOTFOUND).
Variant MissingArgument();
// A VT_BOOL VARIANT.
Variant BoolArgument(bool value);
// A VT_DISPATCH VARIANT holding a new reference to `object` (null: Nothing).
Variant ObjectArgument(IDispatch* object);

// One call. `arguments` are in the member's order; `result` may be null.
HRESULT Invoke(IDispatch* object, const wchar_t* name, WORD flags, const VARIANT* arguments, size_t count,
               VARIANT* result);

template <class... Arguments>
HRESULT CallMethod(IDispatch* object, const wchar_t* name, VARIANT* result, const Arguments&... arguments) {
    const VARIANT list[sizeof...(Arguments) + 1] = {arguments..., VARIANT{}};
    return Invoke(object, name, DISPATCH_METHOD, list, sizeof...(Arguments), result);
}

template <class... Arguments>
HRESULT GetProperty(IDispatch* object, const wchar_t* name, VARIANT* result, const Arguments&... arguments) {
    const VARIANT list[sizeof...(Arguments) + 1] = {arguments..., VARIANT{}};
    return Invoke(object, name, DISPATCH_PROPERTYGET, list, sizeof...(Arguments), result);
}

HRESULT PutProperty(IDispatch* object, const wchar_t* name, const VARIANT& value);
// Property put by reference ("Set object.Name = value"); `value` may be null (Nothing).
HRESULT PutRefProperty(IDispatch* object, const wchar_t* name, IDispatch* value);

// Typed reads. A boolean counts as true only when it is VARIANT_TRUE.
HRESULT GetBool(IDispatch* object, const wchar_t* name, bool* value);
HRESULT GetLong(IDispatch* object, const wchar_t* name, LONG* value);
// An object property; a property that holds no object answers E_NOINTERFACE.
HRESULT GetObjectProperty(IDispatch* object, const wchar_t* name, ComPtr<IDispatch>& value);

// The IDispatch that a VARIANT holds (VT_DISPATCH, or VT_UNKNOWN that answers it), or null.
ComPtr<IDispatch> DispatchIn(const VARIANT& value);

// `object` through the interface `iid` (a dispatch interface), when it answers it; else
// null. For telling which platform object (an ADO recordset, an ASP request) a caller
// handed in.
ComPtr<IDispatch> DispatchAnswering(IDispatch* object, REFIID iid);

}  // namespace com
