/*
 * Walks through a ResultTable held in memory. A non-null result_ means open, and position_ is the
 * index of the current row, equal to the row count at the end. Open fills the table through
 * Connection::Run, while Holding takes over one that an Execute has filled; after that, moving and
 * reading no longer touch the database. Close drops the table but keeps the connection, so Open
 * can follow without naming one again.
 */
#include "Recordset.h"

#include "AdoErrors.h"
#include "RecordFields.h"

namespace testado {
namespace {

constexpr wchar_t kSource[] = L"ADODB.Recordset";

// Unwraps one level only. The result refers to the argument or to what it points at, so it must
// not outlive either.
const VARIANT& Dereferenced(const VARIANT& value) {
    return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

}  // namespace

HRESULT Recordset::Holding(ResultTable result, Connection* connection, com::ComPtr<Recordset>& recordset) {
    const HRESULT hr = com::CreateObject(recordset);
    if (FAILED(hr)) return hr;
    recordset->connection_ = com::ComPtr<Connection>(connection);
    // The rows are moved along and not copied.
    recordset->result_ = std::make_shared<ResultTable>(std::move(result));
    return S_OK;
}

HRESULT Recordset::Closed() const { return AdoError(kSource, IID__Recordset, kObjectClosed); }

const std::vector<com::Variant>* Recordset::CurrentRow() const {
    // One test covers a closed recordset, an empty result and a position past the last row.
    if (!result_ || position_ >= result_->rows.size()) return nullptr;
    return &result_->rows[position_];
}

STDMETHODIMP Recordset::get_Fields(Fields** fields) {
    if (!fields) return E_POINTER;
    *fields = nullptr;
    if (!result_) return Closed();
    com::ComPtr<RecordFields> made;
    const HRESULT hr = RecordFields::Of(this, made);
    return FAILED(hr) ? hr : made->QueryInterface(IID_Fields, reinterpret_cast<void**>(fields));
}

STDMETHODIMP Recordset::get_ActiveConnection(VARIANT* connection) {
    return Connection::AsVariant(connection_.Get(), connection);
}

HRESULT Recordset::Bind(const VARIANT& argument) {
    const VARIANT& value = Dereferenced(argument);
    // An empty value or a null object detaches the connection; rows already loaded stay readable,
    // as they are held here.
    if (value.vt == VT_EMPTY || ((value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) && !value.punkVal)) {
        connection_.Reset();
        return S_OK;
    }
    // Text is refused as well, so a connection string cannot stand in for a Connection object.
    if (value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN) return AdoError(kSource, IID__Recordset, kInvalidConnection);
    com::ComPtr<Connection> own = Connection::Of(value.punkVal);
    if (!own) return AdoError(kSource, IID__Recordset, kInvalidConnection);
    connection_ = std::move(own);
    return S_OK;
}

STDMETHODIMP Recordset::put_ActiveConnection(VARIANT connection) { return Bind(connection); }

STDMETHODIMP Recordset::putref_ActiveConnection(IDispatch* connection) {
    // Only borrows the pointer, so it is never cleared; Bind takes a reference of its own.
    VARIANT value;
    value.vt = VT_DISPATCH;
    value.pdispVal = connection;
    return Bind(value);
}

STDMETHODIMP Recordset::Open(VARIANT source, VARIANT activeConnection, LONG cursorType, LONG lockType, LONG) {
    if (result_) return AdoError(kSource, IID__Recordset, kObjectOpen);
    const VARIANT& connection = Dereferenced(activeConnection);
    // An omitted argument arrives as this error value and keeps the ActiveConnection set earlier.
    // An empty value does not: it detaches in Bind, and the next test then fails.
    if (!(connection.vt == VT_ERROR && connection.scode == DISP_E_PARAMNOTFOUND)) {
        const HRESULT hr = Bind(connection);
        if (FAILED(hr)) return hr;
    }
    if (!connection_) return AdoError(kSource, IID__Recordset, kInvalidConnection);
    com::Variant text;
    if (FAILED(text.ChangeToString(Dereferenced(source)))) return E_INVALIDARG;
    // -1 means unspecified and keeps the present setting.
    if (cursorType != -1) cursorType_ = cursorType;
    if (lockType != -1) lockType_ = lockType;
    // Run fills a separate table that becomes result_ only on success, so a failed Open leaves the
    // recordset closed.
    auto result = std::make_shared<ResultTable>();
    const HRESULT hr = connection_->Run(std::wstring(com::View(text.bstrVal)), IID__Recordset, *result);
    if (FAILED(hr)) return hr;
    result_ = std::move(result);
    position_ = 0;
    return S_OK;
}

STDMETHODIMP Recordset::Close() {
    if (!result_) return Closed();
    result_.reset();
    position_ = 0;
    return S_OK;
}

// The moves below only raise position_ or set it to 0, so a place before the first row exists just
// for an empty result, where BOF and EOF are both true.
STDMETHODIMP Recordset::get_BOF(VARIANT_BOOL* value) {
    if (!value) return E_POINTER;
    if (!result_) return Closed();
    *value = result_->rows.empty() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP Recordset::get_EOF(VARIANT_BOOL* value) {
    if (!value) return E_POINTER;
    if (!result_) return Closed();
    *value = position_ >= result_->rows.size() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP Recordset::MoveNext() {
    if (!result_) return Closed();
    // Stepping onto the end is allowed, stepping beyond it is not: with two rows position_ goes 0,
    // 1, 2, the second call brings EOF and the third fails. On an empty result the first call
    // fails.
    if (position_ >= result_->rows.size()) return AdoError(kSource, IID__Recordset, kNoCurrentRecord);
    ++position_;
    return S_OK;
}

STDMETHODIMP Recordset::MoveFirst() {
    if (!result_) return Closed();
    // Succeeds on an empty result too, where position 0 is already the end.
    position_ = 0;
    return S_OK;
}

// Exact from the start and independent of the position, because all rows were read when the
// statement ran.
STDMETHODIMP Recordset::get_RecordCount(LONG* count) {
    if (!count) return E_POINTER;
    if (!result_) return Closed();
    *count = static_cast<LONG>(result_->rows.size());
    return S_OK;
}

STDMETHODIMP Recordset::get_State(LONG* state) {
    if (!state) return E_POINTER;
    *state = result_ ? 1 : 0;
    return S_OK;
}

}  // namespace testado
