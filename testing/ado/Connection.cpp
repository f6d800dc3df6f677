/*
 * Puts one OdbcConnection behind an automation object and is the path by which statements reach
 * the database: its own Execute, Command::Execute and Recordset::Open all end in Run. Run needs an
 * earlier successful Open, logs the statement, translates it with ToSqlite and fills a
 * ResultTable. Execute then moves that table into a Recordset.
 */
#include "Connection.h"

#include "AdoErrors.h"
#include "Property.h"
#include "Recordset.h"
#include "SqlDialect.h"
#include "StatementLog.h"

namespace testado {
namespace {

// Asked of an object to find out whether it is one of our connections.
const IID IID_OwnConnection = {0x5E1C0A52, 0x3B7D, 0x4C11, {0x9A, 0x20, 0x6D, 0x41, 0x0B, 0x7E, 0x52, 0x13}};

// Shared by all connections and raised with InterlockedIncrement, so connections opened on
// different threads still get different numbers, starting at 1.
LONG nextNumber = 0;

}  // namespace

com::ComPtr<Connection> Connection::Of(IUnknown* object) {
    _Connection* found = nullptr;
    if (!object || FAILED(object->QueryInterface(IID_OwnConnection, reinterpret_cast<void**>(&found)))) return {};
    // The cast down holds because QueryExtraInterface answers this IID with a Connection. Attach
    // takes over the reference added there, so no second one is counted.
    return com::ComPtr<Connection>::Attach(static_cast<Connection*>(found));
}

HRESULT Connection::QueryExtraInterface(REFIID iid, void** out) {
    if (!IsEqualIID(iid, IID_OwnConnection)) return E_NOINTERFACE;
    *out = static_cast<_Connection*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP Connection::get_ConnectionString(BSTR* text) { return connectionString_.CopyTo(text); }
STDMETHODIMP Connection::put_ConnectionString(BSTR text) {
    connectionString_ = com::Bstr(com::View(text));
    return S_OK;
}
STDMETHODIMP Connection::get_ConnectionTimeout(LONG* seconds) { return GetProperty(connectionTimeout_, seconds); }
STDMETHODIMP Connection::put_ConnectionTimeout(LONG seconds) { return PutProperty(connectionTimeout_, seconds); }
STDMETHODIMP Connection::get_CommandTimeout(LONG* seconds) { return GetProperty(commandTimeout_, seconds); }
STDMETHODIMP Connection::put_CommandTimeout(LONG seconds) { return PutProperty(commandTimeout_, seconds); }

HRESULT Connection::AsVariant(Connection* connection, VARIANT* value) {
    if (!value) return E_POINTER;
    VariantInit(value);
    // Set before the null test, so that a missing connection gives an object value with a null
    // pointer and not an empty VARIANT.
    value->vt = VT_DISPATCH;
    value->pdispVal = nullptr;
    if (!connection) return S_OK;
    return connection->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&value->pdispVal));
}

STDMETHODIMP Connection::Open(VARIANT connectionString, VARIANT, VARIANT, LONG) {
    if (odbc_.IsOpen()) return AdoError(L"ADODB.Connection", IID__Connection, kObjectOpen);
    com::Variant text;
    // An argument that cannot become text, or becomes empty text, leaves the ConnectionString set
    // earlier in force; other text replaces it.
    if (SUCCEEDED(text.ChangeToString(connectionString)) && SysStringLen(text.bstrVal) > 0)
        connectionString_ = com::Bstr(com::View(text.bstrVal));
    std::wstring error;
    if (!odbc_.Open(std::wstring(connectionString_.View()), connectionTimeout_, error))
        return ProviderError(IID__Connection, error);
    // Taken only after success, so a failed attempt uses up no number, and a connection closed and
    // opened again gets a new one.
    number_ = InterlockedIncrement(&nextNumber);
    return S_OK;
}

STDMETHODIMP Connection::Close() {
    if (!odbc_.IsOpen()) return AdoError(L"ADODB.Connection", IID__Connection, kObjectClosed);
    odbc_.Close();
    return S_OK;
}

STDMETHODIMP Connection::get_State(LONG* state) {
    if (!state) return E_POINTER;
    *state = odbc_.IsOpen() ? 1 : 0;
    return S_OK;
}

STDMETHODIMP Connection::Execute(BSTR commandText, VARIANT* recordsAffected, LONG, IDispatch** recordset) {
    if (!recordset) return E_POINTER;
    *recordset = nullptr;
    ResultTable result;
    HRESULT hr = Run(std::wstring(com::View(commandText)), IID__Connection, result);
    if (FAILED(hr)) return hr;
    if (recordsAffected && recordsAffected->vt != VT_ERROR) {
        VariantClear(recordsAffected);
        recordsAffected->vt = VT_I4;
        recordsAffected->lVal = result.rowsAffected;
    }
    com::ComPtr<Recordset> opened;
    // A statement without a result set also gives an open Recordset, with no fields and no rows.
    hr = Recordset::Holding(std::move(result), this, opened);
    return FAILED(hr) ? hr : opened->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(recordset));
}

HRESULT Connection::Run(const std::wstring& sql, REFIID iid, ResultTable& result) {
    if (!odbc_.IsOpen()) return AdoError(L"ADODB.Connection", iid, kInvalidConnection);
    // Logged before translation and execution, so the log holds the caller's own text and includes
    // statements that then fail.
    LogStatement(number_, sql);
    std::wstring error;
    if (!odbc_.Execute(ToSqlite(sql), commandTimeout_, result, error)) return ProviderError(iid, error);
    return S_OK;
}

}  // namespace testado
