// kxComm's entry points: load and unload, class objects, registration.
#include "Serial.h"

#include <com/ServerModule.h>

#include <iterator>

namespace {

const com::ClassEntry kClassTable[] = {
    {&CLSID_Serial, &com::CreateInstance<kxcomm::Serial>,
     {L"{E93CAC3B-F830-11D3-9954-0050040825E0}", L"kxComm.Serial", L"kxComm.Serial.1", L"Serial Class", L"Both",
      L"{E93CAC2C-F830-11D3-9954-0050040825E0}", L"InprocServer32"}},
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
STDAPI DllRegisterServer() { return com::RegisterServer(Classes()); }
STDAPI DllUnregisterServer() { return com::UnregisterServer(Classes()); }
