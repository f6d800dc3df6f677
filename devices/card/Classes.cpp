/*
 * Ties each driver's CLSID to the function that creates it and to the strings that describe it for
 * COM registration, and hands the whole set out as one table. The entries are constant data, while
 * the table object over them is shared by every caller of Classes(). A further driver needs its
 * header included here and an entry of its own; the entry count follows from the array.
 */
#include "Classes.h"

#include "ACT350.h"
#include "Danyl.h"
#include "Debitek.h"
#include "JPC.h"
#include "Loopback.h"
#include "QI.h"
#include "UCI.h"
#include "XCP.h"
#include "ZEL1.h"

#include <iterator>

namespace kxcard {
namespace {

const wchar_t kTypeLibraryId[] = L"{6766048F-F8D1-11D3-9953-0050040825E0}";

// Each entry holds its CLSID twice, as a constant and as text, and both must name the same class.
// "Apartment" makes COM bring calls to the thread that owns the object, so driver members need no
// lock against each other.
const com::ClassEntry kClassTable[] = {
    {&CLSID_JPC, &com::CreateInstance<JPC>,
     {L"{676604A0-F8D1-11D3-9953-0050040825E0}", L"kxCard.JPC", L"kxCard.JPC.1", L"JPC Class",
      L"Apartment", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_Debitek, &com::CreateInstance<Debitek>,
     {L"{29BA2ABE-331F-11D4-996A-0050040825E0}", L"kxCard.Debitek", L"kxCard.Debitek.1", L"Debitek Class",
      L"Apartment", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_Danyl, &com::CreateInstance<Danyl>,
     {L"{75C66E46-3373-11D4-996A-0050040825E0}", L"kxCard.Danyl", L"kxCard.Danyl.1", L"Danyl Class",
      L"Apartment", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_XCP, &com::CreateInstance<XCP>,
     {L"{A5F47058-35FE-11D4-9971-0050040825E0}", L"kxCard.XCP", L"kxCard.XCP.1", L"XCP Class",
      L"Apartment", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_UCI, &com::CreateInstance<UCI>,
     {L"{A5F4705A-35FE-11D4-9971-0050040825E0}", L"kxCard.UCI", L"kxCard.UCI.1", L"UCI Class",
      L"Apartment", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_ACT350, &com::CreateInstance<ACT350>,
     {L"{7EB3C052-F342-11D4-99CA-0050040825E0}", L"kxCard.ACT350", L"kxCard.ACT350.1", L"ACT350 Class",
      L"Apartment", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_ZEL1, &com::CreateInstance<ZEL1>,
     {L"{C245E0F6-1BCA-4C77-81B9-C8BB27F92786}", L"KxCard.ZEL1", L"KxCard.ZEL1.1", L"ZEL1 Class",
      L"Apartment", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_QI, &com::CreateInstance<QI>,
     {L"{CEE716B3-4288-4B3B-9F9C-91738DB3B8D5}", L"kxCard.QI", L"kxCard.QI.1", L"QI Class",
      L"Apartment", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_Loopback, &com::CreateInstance<Loopback>,
     {L"{EA64ABA5-4AFF-400D-B212-E9B2E00B6DFE}", L"kxCard.Loopback", L"kxCard.Loopback.1", L"Loopback Class",
      L"Apartment", kTypeLibraryId, L"InprocServer32"}},
};

}  // namespace

com::ClassTable& Classes() {
    // Built on the first call, so even a caller that runs during static initialization gets a
    // constructed table.
    static com::ClassTable table(kClassTable, std::size(kClassTable));
    return table;
}

}  // namespace kxcard
