#include "Classes.h"

#include "ACT350.h"
#include "Loopback.h"
#include "ZEL1.h"

#include <iterator>

namespace kxcard {
namespace {

const wchar_t kTypeLibraryId[] = L"{6766048F-F8D1-11D3-9953-0050040825E0}";

const com::ClassEntry kClassTable[] = {
    {&CLSID_ACT350, &com::CreateInstance<ACT350>,
     {L"{7EB3C052-F342-11D4-99CA-0050040825E0}", L"kxCard.ACT350", L"kxCard.ACT350.1", L"ACT350 Class",
      L"Apartment", kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_ZEL1, &com::CreateInstance<ZEL1>,
     {L"{C245E0F6-1BCA-4C77-81B9-C8BB27F92786}", L"KxCard.ZEL1", L"KxCard.ZEL1.1", L"ZEL1 Class", L"Apartment",
      kTypeLibraryId, L"InprocServer32"}},
    {&CLSID_Loopback, &com::CreateInstance<Loopback>,
     {L"{EA64ABA5-4AFF-400D-B212-E9B2E00B6DFE}", L"kxCard.Loopback", L"kxCard.Loopback.1", L"Loopback Class",
      L"Apartment", kTypeLibraryId, L"InprocServer32"}},
};

}  // namespace

com::ClassTable& Classes() {
    static com::ClassTable table(kClassTable, std::size(kClassTable));
    return table;
}

}  // namespace kxcard
