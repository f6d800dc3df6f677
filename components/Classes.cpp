#include "Classes.h"

#include "Dictionary.h"
#include "List.h"
// System classes
#include "Registry.h"
#include "EventLog.h"
#include "Creator.h"
#include "NTUser.h"
#include "NTGroup.h"
// end of system classes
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
    // System classes
    {&CLSID_Registry, &com::CreateInstance<Registry>,
     {L"{A392B274-F1CF-11D2-A02C-0008C73B5D91}", L"Kestrine.Registry", L"Kestrine.Registry.1", L"Registry Class",
      L"Apartment", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_EventLog, &com::CreateInstance<EventLog>,
     {L"{62417B96-F1D3-11D2-A02C-0008C73B5D91}", L"Kestrine.EventLog", L"Kestrine.EventLog.1", L"EventLog Class",
      L"Both", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_Creator, &com::CreateInstance<Creator>,
     {L"{A392B27A-F1CF-11D2-A02C-0008C73B5D91}", L"Kestrine.Creator", L"Kestrine.Creator.1", L"Creator Class", L"Both",
      kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_NTUser, &com::CreateInstance<NTUser>,
     {L"{A392B278-F1CF-11D2-A02C-0008C73B5D91}", L"Kestrine.NTUser", L"Kestrine.NTUser.1", L"NTUser Class",
      L"Apartment", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_NTGroup, &com::CreateInstance<NTGroup>,
     {L"{1E2A7202-4CA5-11D4-997D-0050040825E0}", L"Kestrine.NTGroup", L"Kestrine.NTGroup.1", L"NTGroup Class",
      L"Apartment", kTypeLibraryId, L"InprocServer32"}},
    // end of system classes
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
