// The test ADO's entry points. Registration writes the class keys under the ADODB
// ProgIDs and class identities, in the test prefix only, and leaves the type library
// unregistered: callers reach these objects by name through IDispatch, which answers
// from the library embedded in this file.
#include "Command.h"
#include "Connection.h"
#include "Recordset.h"

#include <com/Module.h>
#include <com/ServerModule.h>

#include <iterator>

namespace {

const com::ClassEntry kClassTable[] = {
    {&CLSID_Connection, &com::CreateInstance<testado::Connection>,
     {L"{00000514-0000-0010-8000-00AA006D2EA4}", L"ADODB.Connection", L"ADODB.Connection.6.0", L"Connection",
      L"Both", nullptr, L"InprocServer32"}},
    {&CLSID_Command, &com::CreateInstance<testado::Command>,
     {L"{00000507-0000-0010-8000-00AA006D2EA4}", L"ADODB.Command", L"ADODB.Command.6.0", L"Command", L"Both",
      nullptr, L"InprocServer32"}},
    {&CLSID_Recordset, &com::CreateInstance<testado::Recordset>,
     {L"{00000535-0000-0010-8000-00AA006D2EA4}", L"ADODB.Recordset", L"ADODB.Recordset.6.0", L"Recordset", L"Both",
      nullptr, L"InprocServer32"}},
};

com::ClassTable& Classes() {
    static com::ClassTable table(kClassTable, std::size(kClassTable));
    return table;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    return com::ServerDllMain(Classes(), instance, reason, reserved);
}

STDAPI DllCanUnloadNow() { return com::ServerCanUnloadNow(); }
STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) { return Classes().GetClassObject(clsid, iid, out); }
STDAPI DllRegisterServer() { return Classes().RegisterClasses(com::Module::FilePath()); }
STDAPI DllUnregisterServer() { return Classes().UnregisterClasses(); }
