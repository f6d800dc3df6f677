/*
 * Turns script values into SQL and HTML text and reads a recordset field with a fallback. The four
 * text members share one path: clear the result, build a wide string inside Trapped, and let
 * ReturnText copy it into a BSTR for the caller. SafeField works apart from them: it puts the
 * default into a local variant, lets ReadField replace it, and moves whatever the local holds to
 * the caller at the end.
 */
#include "Formatter.h"

#include "Ado.h"
#include "Arguments.h"
#include "FormatRules.h"

#include <com/Bstr.h>
#include <com/LateBound.h>
#include <com/Variant.h>

#include <new>

namespace kestrine {
namespace {

// The length is passed on, so embedded NULs survive. Empty text still gives an allocated BSTR, so
// a null result can only mean that memory ran out.
HRESULT ReturnText(const std::wstring& text, BSTR* result) {
    *result = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *result ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

STDMETHODIMP Formatter::SqlStr(VARIANT anyValue, VARIANT_BOOL nullAllowed, BSTR* result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    // VARIANT_TRUE is -1, so a caller passing 1 counts as not allowing nulls.
    return Trapped([&] { return ReturnText(SqlQuoted(ValueText(anyValue), nullAllowed == VARIANT_TRUE), result); });
}

STDMETHODIMP Formatter::SqlParm(VARIANT anyValue, VARIANT_BOOL nullAllowed, BSTR* result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    return Trapped([&] { return ReturnText(SqlBare(ValueText(anyValue), nullAllowed == VARIANT_TRUE), result); });
}

STDMETHODIMP Formatter::StrReplace(BSTR source, BSTR search, BSTR replace, BSTR* result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    return Trapped(
        [&] { return ReturnText(ReplaceAll(com::View(source), com::View(search), com::View(replace)), result); });
}

STDMETHODIMP Formatter::ValueStr(BSTR source, BSTR* result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    return Trapped([&] { return ReturnText(QuoteEscape(com::View(source)), result); });
}

STDMETHODIMP Formatter::SafeField(VARIANT recordset, VARIANT field, VARIANT defaultValue, VARIANT* value) {
    if (!value) return E_POINTER;
    VariantInit(value);
    com::Variant result;
    // Names the stage in progress. ReadField advances it by reference, so the catch-all below
    // reports the step that was running.
    const wchar_t* step = L"Get Recordset object";
    HRESULT hr = S_OK;
    try {
        if (!IsMissing(defaultValue)) {
            hr = result.CopyFrom(defaultValue);
            if (FAILED(hr)) return hr;
        }
        const VARIANT& source = Dereferenced(recordset);
        const VARIANT& name = Dereferenced(field);
        // Without a live object and a usable field name the read is skipped, and the default is
        // answered with S_OK.
        if (source.vt == VT_DISPATCH && source.pdispVal && name.vt != VT_EMPTY && !IsMissing(name)) {
            if (const com::ComPtr<IDispatch> records = com::DispatchAnswering(source.pdispVal, ado::IID_Recordset)) {
                hr = ReadField(records.Get(), name, result, step);
            }
        }
    } catch (const std::bad_alloc&) {
        hr = OutOfMemory();
    } catch (...) {
        hr = Error(step, E_FAIL);
    }
    // Reached after a failed read too, so the caller then gets the error code together with the
    // default.
    result.MoveTo(value);
    return hr;
}

HRESULT Formatter::ReadField(IDispatch* recordset, const VARIANT& field, com::Variant& value, const wchar_t*& step) {
    // A recordset without such a field answers the default.
    com::ComPtr<IDispatch> fields;
    com::Variant found;
    if (FAILED(com::GetObjectProperty(recordset, L"Fields", fields))) return S_OK;
    if (FAILED(com::GetProperty(fields.Get(), L"Item", &found, field))) return S_OK;
    const com::ComPtr<IDispatch> fieldObject = com::DispatchIn(found);
    if (!fieldObject) return S_OK;

    step = L"Get Field object";
    bool beforeFirst = false;
    bool afterLast = false;
    // At BOF or EOF there is no current record and ADO fails a read of Value, so the position is
    // tested first.
    HRESULT hr = com::GetBool(recordset, L"BOF", &beforeFirst);
    if (SUCCEEDED(hr)) hr = com::GetBool(recordset, L"EOF", &afterLast);
    if (FAILED(hr)) return Error(step, hr);
    if (beforeFirst || afterLast) return S_OK;

    step = L"Get Field value";
    // Read into a separate variant and swapped in only on success, so a failure leaves the default
    // in place.
    com::Variant read;
    hr = com::GetProperty(fieldObject.Get(), L"Value", &read);
    if (FAILED(hr)) return Error(step, hr);
    value.Swap(read);
    return S_OK;
}

}  // namespace kestrine
