/*
 * Calls a member of an automation object by its name and turns the answer into a C++ value. Every
 * property helper ends up in Invoke, which looks the name up again on each call, puts the
 * arguments in IDispatch order and turns a raised exception into the thread's error info. The
 * typed reads fetch into a local Variant and convert it there, so after a failure the caller is
 * left with false, 0 or null. DispatchIn and DispatchAnswering call nothing by name; they only get
 * at an interface pointer.
 */
#include "LateBound.h"

#include "Bstr.h"
#include "ErrorInfo.h"

#include <vector>

namespace com {
namespace {

// The exception a member raised, as its HRESULT and the thread's error info.
HRESULT FromException(EXCEPINFO& exception) {
    // A callee may put off filling in the strings until they are wanted, so this has to run before
    // any field is read.
    if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
    // The caller of IDispatch::Invoke has to free these three strings, so each goes to an owner
    // before anything can return.
    const Bstr source = Bstr::Attach(exception.bstrSource);
    const Bstr description = Bstr::Attach(exception.bstrDescription);
    const Bstr helpFile = Bstr::Attach(exception.bstrHelpFile);
    HRESULT hr = exception.scode;
    // A callee reports its error in either scode or wCode. With scode 0 and wCode 1001 (0x3E9) the
    // result is 0x800403E9; with both 0 it is E_FAIL, so an exception never comes back as success.
    if (SUCCEEDED(hr)) hr = exception.wCode ? MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, exception.wCode) : E_FAIL;
    ErrorDetails details;
    details.source = source.IsNull() ? nullptr : source.Get();
    details.description = description.IsNull() ? L"" : description.Get();
    if (!helpFile.IsEmpty() && exception.dwHelpContext != 0) {
        details.helpFile = helpFile.Get();
        details.helpContext = exception.dwHelpContext;
    }
    return SetErrorDetails(hr, details);
}

}  // namespace

Variant MissingArgument() {
    Variant v;
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

Variant BoolArgument(bool value) {
    Variant v;
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

Variant ObjectArgument(IDispatch* object) {
    Variant v;
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    if (object) object->AddRef();
    return v;
}

HRESULT Invoke(IDispatch* object, const wchar_t* name, WORD flags, const VARIANT* arguments, size_t count,
               VARIANT* result) {
    // Done before the first return, so the caller may clear `result` after any outcome.
    // VariantInit frees nothing: a value still held in `result` on entry would leak.
    if (result) VariantInit(result);
    if (!object) return E_POINTER;
    DISPID member = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &member);
    if (FAILED(hr)) return hr;
    // DISPPARAMS lists the arguments last to first.
    std::vector<VARIANT> reversed(arguments, arguments + count);
    // Arguments (a, b, c) go out as c, b, a. These are bitwise copies that own nothing and are
    // never cleared, so the caller's VARIANTs must stay alive until the call returns.
    std::vector<VARIANT>(reversed.rbegin(), reversed.rend()).swap(reversed);
    DISPID namedPut = DISPID_PROPERTYPUT;
    DISPPARAMS parameters{};
    parameters.rgvarg = reversed.empty() ? nullptr : reversed.data();
    parameters.cArgs = static_cast<UINT>(reversed.size());
    // A put has to name its new value DISPID_PROPERTYPUT, also when putting by reference. Named
    // arguments come first in rgvarg, so the value must be the last of `arguments`, after any
    // index.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        parameters.rgdispidNamedArgs = &namedPut;
        parameters.cNamedArgs = 1;
    }
    EXCEPINFO exception{};
    UINT badArgument = 0;
    Variant answer;
    hr = object->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, result ? &answer : nullptr,
                        &exception, &badArgument);
    if (hr == DISP_E_EXCEPTION) return FromException(exception);
    if (SUCCEEDED(hr) && result) answer.MoveTo(result);
    return hr;
}

HRESULT PutProperty(IDispatch* object, const wchar_t* name, const VARIANT& value) {
    return Invoke(object, name, DISPATCH_PROPERTYPUT, &value, 1, nullptr);
}

HRESULT PutRefProperty(IDispatch* object, const wchar_t* name, IDispatch* value) {
    const Variant argument = ObjectArgument(value);
    return Invoke(object, name, DISPATCH_PROPERTYPUTREF, &argument, 1, nullptr);
}

HRESULT GetBool(IDispatch* object, const wchar_t* name, bool* value) {
    *value = false;
    Variant answer;
    HRESULT hr = GetProperty(object, name, &answer);
    if (FAILED(hr)) return hr;
    // Converts in place. A number other than 0 becomes VARIANT_TRUE, so a property holding the
    // integer 5 reads as true.
    hr = VariantChangeType(&answer, &answer, 0, VT_BOOL);
    if (SUCCEEDED(hr)) *value = answer.boolVal == VARIANT_TRUE;
    return hr;
}

HRESULT GetLong(IDispatch* object, const wchar_t* name, LONG* value) {
    *value = 0;
    Variant answer;
    HRESULT hr = GetProperty(object, name, &answer);
    if (FAILED(hr)) return hr;
    // A value too large for a LONG fails with DISP_E_OVERFLOW here, and `*value` stays 0.
    hr = VariantChangeType(&answer, &answer, 0, VT_I4);
    if (SUCCEEDED(hr)) *value = answer.lVal;
    return hr;
}

HRESULT GetObjectProperty(IDispatch* object, const wchar_t* name, ComPtr<IDispatch>& value) {
    // Drops the old reference before the call, so `object` must not depend on `value` to stay
    // alive.
    value.Reset();
    Variant answer;
    const HRESULT hr = GetProperty(object, name, &answer);
    if (FAILED(hr)) return hr;
    value = DispatchIn(answer);
    return value ? S_OK : E_NOINTERFACE;
}

ComPtr<IDispatch> DispatchIn(const VARIANT& value) {
    const VARIANT* v = &value;
    // Follows one level of reference, which is how a script engine may pass a variable. A null
    // reference is not followed and gives a null answer.
    if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
    ComPtr<IDispatch> found;
    if (v->vt == VT_DISPATCH) {
        found = ComPtr<IDispatch>(v->pdispVal);
    } else if (v->vt == (VT_BYREF | VT_DISPATCH) && v->ppdispVal) {
        found = ComPtr<IDispatch>(*v->ppdispVal);
    } else if (v->vt == VT_UNKNOWN && v->punkVal) {
        v->punkVal->QueryInterface(IID_IDispatch, found.PutVoid());
    }
    return found;
}

ComPtr<IDispatch> DispatchAnswering(IDispatch* object, REFIID iid) {
    ComPtr<IDispatch> answer;
    // The pointer is stored as an IDispatch without a further query, so `iid` must name an
    // interface derived from IDispatch.
    if (object) object->QueryInterface(iid, answer.PutVoid());
    return answer;
}

}  // namespace com
