// The XML parser starts on the first use of the XML form, in whichever process loads the
// library; this program is such a process. Memory runs out at each allocation in turn,
// one at a time, until a load gets through: every load answers E_OUTOFMEMORY or loads the
// document, and once memory ran out inside the parser's start, later loads keep answering
// E_OUTOFMEMORY (the parser cannot be started twice) instead of reaching a parser that
// was left half made.
#include "Dictionary.h"
#include "Kestrine.h"

#include <FailingAllocation.h>

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/Object.h>
#include <com/Variant.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(XmlStart, MemoryRunningOutWhileTheParserStartsNeverReachesItLater) {
    failing_allocation::RouteStringAllocations();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const com::Variant document = com::Variant::FromString(L"<r><a>1</a></r>");
    const auto load = [&](HRESULT& hr) {
        com::ComPtr<kestrine::Dictionary> d;
        hr = com::CreateObject(d);
        if (SUCCEEDED(hr)) hr = d->put_XML(document);
        return d;
    };
    bool loaded = false;
    bool startFailed = false;
    for (long budget = 0; budget < 20000 && !loaded && !startFailed; ++budget) {
        const std::string context = "budget " + std::to_string(budget);
        failing_allocation::Arm(budget, true);
        HRESULT hr = E_UNEXPECTED;
        const auto d = load(hr);
        failing_allocation::Disarm();
        if (hr == S_OK) {
            loaded = true;
            com::Variant a;
            const com::Bstr key(L"a");
            ASSERT_EQ(d->get_Item(key.Get(), &a), S_OK) << context;
            ASSERT_EQ(a.vt, VT_BSTR) << context;
            EXPECT_EQ(std::wstring(com::View(a.bstrVal)), L"1") << context;
            continue;
        }
        ASSERT_EQ(hr, E_OUTOFMEMORY) << context;
        // Out of memory although no allocation of this load was refused: an earlier one,
        // inside the parser's start, was.
        startFailed = d && failing_allocation::refused == 0;
    }
    ASSERT_TRUE(startFailed) << "no refused allocation fell inside the parser's start";
    HRESULT hr = E_UNEXPECTED;
    load(hr);
    EXPECT_EQ(hr, E_OUTOFMEMORY) << "with memory back, a parser that could not start stays unavailable";
    CoUninitialize();
}

}  // namespace
