// kxComm's entry points: load and unload, class objects, registration.
#include "Serial.h"

#include <com/ServerModule.h>

namespace {

const com::ClassEntry kClassTable[] = {
    {&CLSID_Serial, &com::CreateInstance<kxcomm::Serial>,
     {L"{E93CAC3B-F830-11D3-9954-0050040825E0}", L"kxComm.Serial", L"kxComm.Serial.1", L"Serial Class", L"Both",
      L"{E93CAC2C-F830-11D3-9954-0050040825E0}", L"InprocServer32"}},
};

}  // namespace

COM_INPROC_SERVER_EXPORTS(kClassTable, com::TypeLibraryRegistration::Register)
