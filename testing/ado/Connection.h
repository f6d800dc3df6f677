// ADODB.Connection: one ODBC connection, opened from its ConnectionString.
#pragma once

#include "Odbc.h"
#include "TestAdo.h"

#include <com/Bstr.h>
#include <com/Object.h>

namespace testado {

class Connection final : public com::AutomationObject<Connection, _Connection> {
public:
    // The stand-in's own connection behind an object, or null for any other object.
    static com::ComPtr<Connection> Of(IUnknown* object);

    // _Connection
    STDMETHODIMP get_ConnectionString(BSTR* text) override;
    STDMETHODIMP put_ConnectionString(BSTR text) override;
    STDMETHODIMP get_ConnectionTimeout(LONG* seconds) override;
    STDMETHODIMP put_ConnectionTimeout(LONG seconds) override;
    STDMETHODIMP get_CommandTimeout(LONG* seconds) override;
    STDMETHODIMP put_CommandTimeout(LONG seconds) override;
    STDMETHODIMP Open(VARIANT connectionString, VARIANT userId, VARIANT password, LONG options) override;
    STDMETHODIMP Close() override;
    STDMETHODIMP get_State(LONG* state) override;
    STDMETHODIMP Execute(BSTR commandText, VARIANT* recordsAffected, LONG options, IDispatch** recordset) override;

    // A command's or recordset's ActiveConnection as ADO answers it: the connection
    // object, or Nothing.
    static HRESULT AsVariant(Connection* connection, VARIANT* value);

    // Logs the statement and runs it; a failure is reported as raised by `iid`.
    HRESULT Run(const std::wstring& sql, REFIID iid, ResultTable& result);

protected:
    HRESULT QueryExtraInterface(REFIID iid, void** out) override;

private:
    com::Bstr connectionString_{L""};
    LONG connectionTimeout_ = 15;
    LONG commandTimeout_ = 30;
    OdbcConnection odbc_;
    int number_ = 0;
};

}  // namespace testado
