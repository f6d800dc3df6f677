// ADODB.Recordset: a static client-side cursor over a statement's whole result, bound
// to a connection or disconnected from it.
#pragma once

#include "Connection.h"
#include "Odbc.h"
#include "Property.h"
#include "TestAdo.h"

#include <com/ComPtr.h>
#include <com/Object.h>

#include <memory>

namespace testado {

class Recordset final : public com::AutomationObject<Recordset, _Recordset> {
public:
    // An open recordset over `result`, bound to `connection`.
    static HRESULT Holding(ResultTable result, Connection* connection, com::ComPtr<Recordset>& recordset);

    // _Recordset
    STDMETHODIMP get_Fields(Fields** fields) override;
    STDMETHODIMP get_ActiveConnection(VARIANT* connection) override;
    STDMETHODIMP put_ActiveConnection(VARIANT connection) override;
    STDMETHODIMP putref_ActiveConnection(IDispatch* connection) override;
    STDMETHODIMP get_CursorLocation(LONG* value) override { return GetProperty(cursorLocation_, value); }
    STDMETHODIMP put_CursorLocation(LONG value) override { return PutProperty(cursorLocation_, value); }
    STDMETHODIMP get_CursorType(LONG* value) override { return GetProperty(cursorType_, value); }
    STDMETHODIMP put_CursorType(LONG value) override { return PutProperty(cursorType_, value); }
    STDMETHODIMP get_LockType(LONG* value) override { return GetProperty(lockType_, value); }
    STDMETHODIMP put_LockType(LONG value) override { return PutProperty(lockType_, value); }
    STDMETHODIMP get_CacheSize(LONG* value) override { return GetProperty(cacheSize_, value); }
    STDMETHODIMP put_CacheSize(LONG value) override { return PutProperty(cacheSize_, value); }
    STDMETHODIMP Open(VARIANT source, VARIANT activeConnection, LONG cursorType, LONG lockType, LONG options) override;
    STDMETHODIMP Close() override;
    STDMETHODIMP get_BOF(VARIANT_BOOL* value) override;
    STDMETHODIMP get_EOF(VARIANT_BOOL* value) override;
    STDMETHODIMP MoveNext() override;
    STDMETHODIMP MoveFirst() override;
    STDMETHODIMP get_RecordCount(LONG* count) override;
    STDMETHODIMP get_State(LONG* state) override;

    // For the Fields collection: the open result and the current row (null at BOF/EOF).
    const ResultTable* Result() const { return result_.get(); }
    const std::vector<com::Variant>* CurrentRow() const;

private:
    HRESULT Bind(const VARIANT& connection);
    HRESULT Closed() const;

    com::ComPtr<Connection> connection_;
    std::shared_ptr<ResultTable> result_;  // null while closed
    size_t position_ = 0;
    LONG cursorLocation_ = 2;  // adUseServer
    LONG cursorType_ = 0;      // adOpenForwardOnly
    LONG lockType_ = 1;        // adLockReadOnly
    LONG cacheSize_ = 1;
};

}  // namespace testado
