/*
 * Lists the COM classes the library can create and gives access to that list by class identifier.
 * Each entry joins a CLSID, the function that creates the object and the strings for its
 * registration. Classes() wraps the entries in one shared com::ClassTable, and VersionedProgId
 * searches it for a class's ProgID. Creation and registration data sit side by side, so a class is
 * added or changed in one place.
 */
#include "Classes.h"

#include "Base64Encode.h"
#include "Creator.h"
#include "Crypto.h"
#include "Database.h"
#include "Dictionary.h"
#include "EventLog.h"
#include "Formatter.h"
#include "List.h"
#include "MSCrypto.h"
#include "MemFile.h"
#include "NTGroup.h"
#include "NTUser.h"
#include "QPEncode.h"
#include "Registry.h"
#include "SMTPMailer.h"
#include "Scripter.h"
#include "Stopwatch.h"
#include "Trace.h"
#include "URLCapture.h"
#include "WebForm.h"
#include "WebUI.h"

#include <com/Object.h>

#include <iterator>

namespace kestrine {

// Every entry below refers to this one string, so the classes all register under the same type
// library. It has to match the identifier of the library's type library, or type information is
// not found through the registry.
const wchar_t kTypeLibraryId[] = L"{DE6DDCDB-50FA-11D4-997F-0050040825E0}";

namespace {

// The class identifier appears twice in an entry, as the address of the CLSID constant and as
// text, and nothing here checks that they agree; change both together. The same holds for the
// ProgID and its form ending in ".1". "Both" lets COM create the object directly in a
// single-threaded or multithreaded apartment. "Apartment" keeps it in a single-threaded one, so a
// caller in the multithreaded apartment works through a proxy. Change "Apartment" to "Both" only
// for a class whose state and calls can stand use from several threads.
const com::ClassEntry kClassTable[] = {
    {&CLSID_Dictionary, &com::CreateInstance<Dictionary>,
     {L"{A392B27C-F1CF-11D2-A02C-0008C73B5D91}", L"Kestrine.Dictionary", L"Kestrine.Dictionary.1",
      L"Dictionary Class", L"Both", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_List, &com::CreateInstance<List>,
     {L"{A392B27E-F1CF-11D2-A02C-0008C73B5D91}", L"Kestrine.List", L"Kestrine.List.1", L"List Class", L"Both",
      kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_Crypto, &com::CreateInstance<Crypto>,
     {L"{A392B276-F1CF-11D2-A02C-0008C73B5D91}", L"Kestrine.Crypto", L"Kestrine.Crypto.1", L"Crypto Class", L"Both",
      kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_Base64Encode, &com::CreateInstance<Base64Encode>,
     {L"{62417BA1-F1D3-11D2-A02C-0008C73B5D91}", L"Kestrine.Base64Encode", L"Kestrine.Base64Encode.1",
      L"Base64Encode Class", L"Both", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_QPEncode, &com::CreateInstance<QPEncode>,
     {L"{62417BA3-F1D3-11D2-A02C-0008C73B5D91}", L"Kestrine.QPEncode", L"Kestrine.QPEncode.1", L"QPEncode Class",
      L"Both", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_MSCrypto, &com::CreateInstance<MSCrypto>,
     {L"{42A1773A-47DB-11D4-997C-0050040825E0}", L"Kestrine.MSCrypto", L"Kestrine.MSCrypto.1", L"MSCrypto Class",
      L"Apartment", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_Formatter, &com::CreateInstance<Formatter>,
     {L"{512E9192-F1FD-11D2-A02C-0008C73B5D91}", L"Kestrine.Formatter", L"Kestrine.Formatter.1",
      L"Formatter Class", L"Both", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_Database, &com::CreateInstance<Database>,
     {L"{2764AD17-4D7B-11D4-997E-0050040825E0}", L"Kestrine.Database", L"Kestrine.Database.1",
      L"Database Class", L"Both", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_NTUser, &com::CreateInstance<NTUser>,
     {L"{A392B278-F1CF-11D2-A02C-0008C73B5D91}", L"Kestrine.NTUser", L"Kestrine.NTUser.1", L"NTUser Class",
      L"Apartment", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_NTGroup, &com::CreateInstance<NTGroup>,
     {L"{1E2A7202-4CA5-11D4-997D-0050040825E0}", L"Kestrine.NTGroup", L"Kestrine.NTGroup.1", L"NTGroup Class",
      L"Apartment", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_Creator, &com::CreateInstance<Creator>,
     {L"{A392B27A-F1CF-11D2-A02C-0008C73B5D91}", L"Kestrine.Creator", L"Kestrine.Creator.1", L"Creator Class", L"Both",
      kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_Scripter, &com::CreateInstance<Scripter>,
     {L"{41A041E0-2B37-11d3-9165-204C4F4F5020}", L"Kestrine.Scripter", L"Kestrine.Scripter.1",
      L"Scripter Class", L"Both", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_Trace, &com::CreateInstance<Trace>,
     {L"{A392B272-F1CF-11D2-A02C-0008C73B5D91}", L"Kestrine.Trace", L"Kestrine.Trace.1", L"Trace Class", L"Both",
      kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_URLCapture, &com::CreateInstance<URLCapture>,
     {L"{62417B9C-F1D3-11D2-A02C-0008C73B5D91}", L"Kestrine.URLCapture", L"Kestrine.URLCapture.1",
      L"URLCapture Class", L"Apartment", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_Registry, &com::CreateInstance<Registry>,
     {L"{A392B274-F1CF-11D2-A02C-0008C73B5D91}", L"Kestrine.Registry", L"Kestrine.Registry.1", L"Registry Class",
      L"Apartment", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_EventLog, &com::CreateInstance<EventLog>,
     {L"{62417B96-F1D3-11D2-A02C-0008C73B5D91}", L"Kestrine.EventLog", L"Kestrine.EventLog.1", L"EventLog Class",
      L"Both", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_MemFile, &com::CreateInstance<MemFile>,
     {L"{62417B9E-F1D3-11D2-A02C-0008C73B5D91}", L"Kestrine.MemFile", L"Kestrine.MemFile.1", L"MemFile Class", L"Both",
      kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_Stopwatch, &com::CreateInstance<Stopwatch>,
     {L"{62417B94-F1D3-11D2-A02C-0008C73B5D91}", L"Kestrine.Stopwatch", L"Kestrine.Stopwatch.1", L"Stopwatch Class",
      L"Both", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_WebUI, &com::CreateInstance<WebUI>,
     {L"{8685C142-5104-11D4-997F-0050040825E0}", L"Kestrine.WebUI", L"Kestrine.WebUI.1", L"WebUI Class",
      L"Apartment", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_WebForm, &com::CreateInstance<WebForm>,
     {L"{8685C144-5104-11D4-997F-0050040825E0}", L"Kestrine.WebForm", L"Kestrine.WebForm.1", L"WebForm Class",
      L"Apartment", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_SMTPMailer, &com::CreateInstance<SMTPMailer>,
     {L"{E6AE85B8-D887-11D4-99C6-0050040825E0}", L"Kestrine.SMTPMailer", L"Kestrine.SMTPMailer.1",
      L"SMTPMailer Class", L"Both", kTypeLibraryId, L"InprocServer32"}},
};

}  // namespace

// The table is built on the first call, and C++ makes that initialization happen once even when
// threads arrive together. Callers get a reference to the same object each time, so they must not
// treat it as a copy of their own.
com::ClassTable& Classes() {
    static com::ClassTable table(kClassTable, std::size(kClassTable));
    return table;
}

// Searches by CLSID: CLSID_List gives "Kestrine.List.1". A class without an entry gives null,
// which callers must check before using the result as a string. The text is a literal from the
// table, so it stays valid while the module is loaded and is not to be freed.
const wchar_t* VersionedProgId(REFCLSID clsid) {
    const com::ClassEntry* entry = Classes().Find(clsid);
    return entry ? entry->registration.versionedProgId : nullptr;
}

}  // namespace kestrine
