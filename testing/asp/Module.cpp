// The ASP stand-in's entry points: the class "VlnTest.AspRequest", registered in the
// test prefix only.
#include "Request.h"

#include <com/ServerModule.h>

namespace {

const com::ClassEntry kClassTable[] = {
    {&CLSID_Request, &com::CreateInstance<testasp::Request>,
     {L"{1510E73E-BE6F-42F5-9B2F-99392266AD98}", L"VlnTest.AspRequest", L"VlnTest.AspRequest.1", L"AspRequest",
      L"Both", nullptr, L"InprocServer32"}},
};

}  // namespace

COM_INPROC_SERVER_EXPORTS(kClassTable, com::TypeLibraryRegistration::Skip)
