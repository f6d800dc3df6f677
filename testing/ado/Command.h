// ADODB.Command: a statement run on its active connection.
#pragma once

#include "Connection.h"
#include "TestAdo.h"

#include <com/Bstr.h>
#include <com/Object.h>

namespace testado {

// Keeps the settings between calls and reads them afresh at each Execute, so a changed text or
// connection counts from the next run on. Each run that asks for rows gets its own Recordset, and
// a later run leaves the earlier ones as they are.
class Command final : public com::AutomationObject<Command, _Command> {
public:
    // _Command
    STDMETHODIMP get_ActiveConnection(VARIANT* connection) override;
    STDMETHODIMP put_ActiveConnection(VARIANT connection) override;
    STDMETHODIMP putref_ActiveConnection(IDispatch* connection) override;
    STDMETHODIMP get_CommandText(BSTR* text) override { return text_.CopyTo(text); }
    STDMETHODIMP put_CommandText(BSTR text) override;
    STDMETHODIMP get_CommandType(LONG* type) override;
    STDMETHODIMP put_CommandType(LONG type) override;
    STDMETHODIMP get_CommandTimeout(LONG* seconds) override;
    STDMETHODIMP put_CommandTimeout(LONG seconds) override;
    STDMETHODIMP Execute(VARIANT* recordsAffected, VARIANT parameters, LONG options, IDispatch** recordset) override;

private:
    // Null until a connection is set, and again after null is put; holding it keeps the connection
    // object alive.
    com::ComPtr<Connection> connection_;
    com::Bstr text_{L""};
    LONG type_ = 8;  // adCmdUnknown
    LONG timeout_ = 30;
};

}  // namespace testado
