// The ASP stand-in's entry points: the class "VlnTest.AspRequest", registered in the
// test prefix only.
#include "Request.h"

#include <com/Module.h>
#include <com/ServerModule.h>

#include <iterator>

namespace {

const com::ClassEntry kClassTable[] = {
    {&CLSID_Request, &com::CreateInstance<testasp::Request>,
     {L"{1510E73E-BE6F-42F5-9B2F-99392266AD98}", L"VlnTest.AspRequest", L"VlnTest.AspRequest.1", L"AspRequest",
      L"Both", nullptr, L"InprocServer32"}},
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
