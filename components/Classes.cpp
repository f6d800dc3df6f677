#include "Classes.h"

#include "Dictionary.h"
#include "List.h"
#include "SMTPMailer.h"
#include "Scripter.h"
#include "URLCapture.h"
#include "Trace.h"

#include <com/Object.h>

#include <iterator>

namespace kestrine {

const wchar_t kTypeLibraryId[] = L"{DE6DDCDB-50FA-11D4-997F-0050040825E0}";

namespace {

const com::ClassEntry kClassTable[] = {
    {&CLSID_Dictionary, &com::CreateInstance<Dictionary>,
     {L"{A392B27C-F1CF-11D2-A02C-0008C73B5D91}", L"Kestrine.Dictionary", L"Kestrine.Dictionary.1",
      L"Dictionary Class", L"Both", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_List, &com::CreateInstance<List>,
     {L"{A392B27E-F1CF-11D2-A02C-0008C73B5D91}", L"Kestrine.List", L"Kestrine.List.1", L"List Class", L"Both",
      kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_Trace, &com::CreateInstance<Trace>,
     {L"{A392B272-F1CF-11D2-A02C-0008C73B5D91}", L"Kestrine.Trace", L"Kestrine.Trace.1", L"Trace Class", L"Both",
      kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_SMTPMailer, &com::CreateInstance<SMTPMailer>,
     {L"{E6AE85B8-D887-11D4-99C6-0050040825E0}", L"Kestrine.SMTPMailer", L"Kestrine.SMTPMailer.1",
      L"SMTPMailer Class", L"Both", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_URLCapture, &com::CreateInstance<URLCapture>,
     {L"{62417B9C-F1D3-11D2-A02C-0008C73B5D91}", L"Kestrine.URLCapture", L"Kestrine.URLCapture.1",
      L"URLCapture Class", L"Apartment", kTypeLibraryId, L"InprocServer32"}},
    // The registry spells the third group of this CLSID in lower case.
    {&CLSID_Scripter, &com::CreateInstance<Scripter>,
     {L"{41A041E0-2B37-11d3-9165-204C4F4F5020}", L"Kestrine.Scripter", L"Kestrine.Scripter.1",
      L"Scripter Class", L"Both", kTypeLibraryId, L"InprocServer32"}},
};

}  // namespace

com::ClassTable& Classes() {
    static com::ClassTable table(kClassTable, std::size(kClassTable));
    return table;
}

const wchar_t* VersionedProgId(REFCLSID clsid) {
    const com::ClassEntry* entry = Classes().Find(clsid);
    return entry ? entry->registration.versionedProgId : nullptr;
}

}  // namespace kestrine
