/*
 * Runs a stored statement on a connection that it holds by reference. Execute passes the text to
 * Connection::Run, which fills a ResultTable; the row count goes out through recordsAffected and
 * the table moves into a new Recordset. A connection must be set before Execute, which otherwise
 * fails with kInvalidConnection.
 */
#include "Command.h"

#include "AdoErrors.h"
#include "Property.h"
#include "Recordset.h"

namespace testado {
namespace {

constexpr wchar_t kSource[] = L"ADODB.Command";
constexpr LONG kExecuteNoRecords = 128;

}  // namespace

STDMETHODIMP Command::get_ActiveConnection(VARIANT* connection) {
    return Connection::AsVariant(connection_.Get(), connection);
}

STDMETHODIMP Command::put_ActiveConnection(VARIANT argument) {
    // A script may pass its variable by reference; one level is unwrapped so that the type test
    // sees the value itself.
    const VARIANT& value = argument.vt == (VT_BYREF | VT_VARIANT) && argument.pvarVal ? *argument.pvarVal : argument;
    if (value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN) return AdoError(kSource, IID__Command, kInvalidConnection);
    return putref_ActiveConnection(static_cast<IDispatch*>(value.pdispVal));
}

STDMETHODIMP Command::putref_ActiveConnection(IDispatch* connection) {
    if (!connection) {
        connection_.Reset();
        return S_OK;
    }
    // Only this module's own Connection is accepted; on any other object the connection set before
    // stays in place.
    com::ComPtr<Connection> own = Connection::Of(connection);
    if (!own) return AdoError(kSource, IID__Command, kInvalidConnection);
    connection_ = std::move(own);
    return S_OK;
}

STDMETHODIMP Command::put_CommandText(BSTR text) {
    text_ = com::Bstr(com::View(text));
    return S_OK;
}

STDMETHODIMP Command::get_CommandType(LONG* type) { return GetProperty(type_, type); }
STDMETHODIMP Command::put_CommandType(LONG type) { return PutProperty(type_, type); }
STDMETHODIMP Command::get_CommandTimeout(LONG* seconds) { return GetProperty(timeout_, seconds); }
STDMETHODIMP Command::put_CommandTimeout(LONG seconds) { return PutProperty(timeout_, seconds); }

STDMETHODIMP Command::Execute(VARIANT* recordsAffected, VARIANT, LONG options, IDispatch** recordset) {
    if (!recordset) return E_POINTER;
    *recordset = nullptr;
    if (!connection_) return AdoError(kSource, IID__Command, kInvalidConnection);
    ResultTable result;
    HRESULT hr = connection_->Run(std::wstring(text_.View()), IID__Command, result);
    if (FAILED(hr)) return hr;
    // Automation passes an omitted optional argument as VT_ERROR, so there is nothing to write to.
    if (recordsAffected && recordsAffected->vt != VT_ERROR) {
        VARIANT* target = recordsAffected->vt == (VT_BYREF | VT_VARIANT) ? recordsAffected->pvarVal : recordsAffected;
        // Frees what the caller's variable held, such as a string, before its type is overwritten.
        VariantClear(target);
        target->vt = VT_I4;
        target->lVal = result.rowsAffected;
    }
    // -1 means unspecified but has all bits set, so it would pass the mask test and must be ruled
    // out first. 129 (128 + 1) does return here, with the recordset left null.
    if (options != -1 && (options & kExecuteNoRecords)) return S_OK;
    com::ComPtr<Recordset> opened;
    hr = Recordset::Holding(std::move(result), connection_.Get(), opened);
    return FAILED(hr) ? hr : opened->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(recordset));
}

}  // namespace testado
