// The test ADO's entry points. Registration writes the class keys under the ADODB
// ProgIDs and class identities, in the test prefix only, and leaves the type library
// unregistered: callers reach these objects by name through IDispatch, which answers
// from the library embedded in this file.
#include "AdoErrors.h"
#include "Command.h"
#include "Connection.h"
#include "Recordset.h"

#include <com/ServerModule.h>

namespace {

// No Command is made while the process's VLN_ADO_REFUSE_COMMAND is set (a script sets it
// through WScript.Shell), as ADO answers when its provider is missing: callers show
// whether they hand ADO's own failure on.
HRESULT CreateCommand(IUnknown* outer, REFIID iid, void** out) {
    if (GetEnvironmentVariableW(L"VLN_ADO_REFUSE_COMMAND", nullptr, 0) > 0) {
        if (out) *out = nullptr;
        return testado::AdoError(L"ADODB.Command", IID__Command, testado::kProviderNotFound);
    }
    return com::CreateInstance<testado::Command>(outer, iid, out);
}

const com::ClassEntry kClassTable[] = {
    {&CLSID_Connection, &com::CreateInstance<testado::Connection>,
     {L"{00000514-0000-0010-8000-00AA006D2EA4}", L"ADODB.Connection", L"ADODB.Connection.6.0", L"Connection",
      L"Both", nullptr, L"InprocServer32"}},
    {&CLSID_Command, &CreateCommand,
     {L"{00000507-0000-0010-8000-00AA006D2EA4}", L"ADODB.Command", L"ADODB.Command.6.0", L"Command", L"Both",
      nullptr, L"InprocServer32"}},
    {&CLSID_Recordset, &com::CreateInstance<testado::Recordset>,
     {L"{00000535-0000-0010-8000-00AA006D2EA4}", L"ADODB.Recordset", L"ADODB.Recordset.6.0", L"Recordset", L"Both",
      nullptr, L"InprocServer32"}},
};

}  // namespace

COM_INPROC_SERVER_EXPORTS(kClassTable, com::TypeLibraryRegistration::Skip)
