// Dictionary removal when memory runs out midway: this program replaces the C++
// allocation functions, and the string and VARIANT copies of OLE Automation that the
// library imports, so that, once armed, the n-th allocation fails: and every later one
// too, or (as when memory comes back) only that one. For every n until the removal gets
// through, the removal either succeeds or changes nothing, the keys and items stay
// paired, and running enumerations yield what they began with; each failed removal met
// an injected failure.
#include "Dictionary.h"
#include "Kestrine.h"

#include <FailingAllocation.h>

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/Object.h>
#include <com/Variant.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kKeys = 40;

std::wstring KeyOf(int n) { return L"k" + std::to_wstring(n); }

// Everything an enumerator yields from where it stands.
std::vector<std::wstring> Drain(IEnumVARIANT* enumerator) {
    std::vector<std::wstring> seen;
    com::Variant item;
    ULONG fetched = 0;
    while (enumerator->Next(1, &item, &fetched) == S_OK) {
        com::Variant text;
        seen.push_back(SUCCEEDED(text.ChangeToString(item)) ? std::wstring(com::View(text.bstrVal)) : L"?");
        item.Clear();
    }
    return seen;
}

com::ComPtr<IEnumVARIANT> EnumeratorOf(IUnknown* enumerable, bool items) {
    com::ComPtr<IUnknown> unknown;
    if (items) {
        com::ComPtr<IList> list;
        com::ComPtr<IUnknown>(enumerable).As<IDictionary>()->get_Items(list.Put());
        list->get__NewEnum(unknown.Put());
    } else {
        com::ComPtr<IUnknown>(enumerable).As<IDictionary>()->get__NewEnum(unknown.Put());
    }
    return unknown.As<IEnumVARIANT>();
}

// Each position holds the key kN with the item N, reachable by key and by position.
void ExpectPaired(kestrine::Dictionary* d, const std::vector<int>& expected, const std::string& context) {
    LONG count = 0;
    ASSERT_EQ(d->get_Count(&count), S_OK);
    ASSERT_EQ(count, static_cast<LONG>(expected.size())) << context;
    com::ComPtr<IList> keys;
    com::ComPtr<IList> items;
    d->get_Keys(keys.Put());
    d->get_Items(items.Put());
    for (LONG p = 1; p <= count; ++p) {
        const int n = expected[p - 1];
        com::Variant key;
        com::Variant item;
        ASSERT_EQ(keys->get_Item(p, &key), S_OK);
        ASSERT_EQ(items->get_Item(p, &item), S_OK);
        ASSERT_EQ(std::wstring(com::View(key.bstrVal)), KeyOf(n)) << context << ", position " << p;
        ASSERT_EQ(item.lVal, n) << context << ", position " << p;
        com::Variant byKey;
        const com::Bstr name(KeyOf(n));
        ASSERT_EQ(d->get_Item(name.Get(), &byKey), S_OK);
        ASSERT_EQ(byKey.lVal, n) << context;
        LONG index = 0;
        d->get_IndexOf(name.Get(), &index);
        ASSERT_EQ(index, p) << context;
    }
}

class OutOfMemory : public ::testing::Test {
protected:
    void SetUp() override {
        failing_allocation::RouteStringAllocations();
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // At least the string allocation and the VARIANT copy that the dictionary uses.
        ASSERT_TRUE(failing_allocation::real.sysAllocStringLen && failing_allocation::real.variantCopy);
    }
    void TearDown() override {
        failing_allocation::Disarm();
        CoUninitialize();
    }
};

TEST_F(OutOfMemory, RemovalRemovesFromKeysAndItemsOrFromNeither) {
    // Removed before the sweep: none (the first hole), or some (holes being counted);
    // memory that stays out, or one allocation that fails.
    const struct {
        std::vector<int> earlier;
        bool onlyOne;
    } sweeps[] = {{{}, false}, {{3, 7, 30}, false}, {{}, true}, {{3, 7, 30}, true}};
    for (const auto& sweep : sweeps) {
        const std::vector<int>& earlier = sweep.earlier;
        const bool onlyOne = sweep.onlyOne;
        bool removed = false;
        bool stringFailureMet = false;
        // A single failure can strike any of the removal's allocations and still let it
        // through, so that sweep goes on past the first success, over every key's copy.
        for (long budget = 0; budget < 200 && (!removed || (onlyOne && budget < 2 * kKeys + 10)); ++budget) {
            const std::string context = "budget " + std::to_string(budget) + (onlyOne ? " (one failure)" : "") +
                                        ", " + std::to_string(earlier.size()) + " removed before";
            com::ComPtr<kestrine::Dictionary> d;
            ASSERT_EQ(com::CreateObject(d), S_OK);
            std::vector<int> expected;
            for (int n = 1; n <= kKeys; ++n) {
                com::Variant item = com::Variant::FromLong(n);
                ASSERT_EQ(d->Add(com::Bstr(KeyOf(n)).Get(), item), S_OK);
                expected.push_back(n);
            }
            for (int n : earlier) {
                ASSERT_EQ(d->Remove(com::Bstr(KeyOf(n)).Get()), S_OK);
                expected.erase(std::find(expected.begin(), expected.end(), n));
            }
            // Running enumerations, whose snapshots the removal must hand over first.
            com::ComPtr<IEnumVARIANT> keysRunning = EnumeratorOf(static_cast<IDictionary*>(d.Get()), false);
            com::ComPtr<IEnumVARIANT> itemsRunning = EnumeratorOf(static_cast<IDictionary*>(d.Get()), true);
            ASSERT_EQ(keysRunning->Skip(1), S_OK);
            ASSERT_EQ(itemsRunning->Skip(1), S_OK);

            const com::Bstr victim(KeyOf(20));
            failing_allocation::Arm(budget, onlyOne);
            const HRESULT hr = d->Remove(victim.Get());
            failing_allocation::Disarm();
            const bool injected = failing_allocation::refused != 0;
            stringFailureMet = stringFailureMet || failing_allocation::refusedStrings != 0;

            if (hr == S_OK) {
                removed = true;
                expected.erase(std::find(expected.begin(), expected.end(), 20));
            } else {
                ASSERT_EQ(hr, E_OUTOFMEMORY) << context;
                ASSERT_TRUE(injected) << context << ": out of memory without a refused allocation";
            }
            // The sweep starts where the removal's first allocation already fails.
            if (budget == 0) {
                ASSERT_TRUE(injected) << context << ": the removal allocated nothing";
            }
            ExpectPaired(d.Get(), expected, context);
            // The enumerations still yield what the dictionary held when they began.
            std::vector<std::wstring> keysBefore;
            std::vector<std::wstring> itemsBefore;
            for (int n = 1; n <= kKeys; ++n) {
                if (std::find(earlier.begin(), earlier.end(), n) != earlier.end()) continue;
                keysBefore.push_back(KeyOf(n));
                itemsBefore.push_back(std::to_wstring(n));
            }
            keysBefore.erase(keysBefore.begin());
            itemsBefore.erase(itemsBefore.begin());
            EXPECT_EQ(Drain(keysRunning.Get()), keysBefore) << context;
            EXPECT_EQ(Drain(itemsRunning.Get()), itemsBefore) << context;
            // Later changes work as usual.
            com::Variant item = com::Variant::FromLong(kKeys + 1);
            ASSERT_EQ(d->Add(com::Bstr(KeyOf(kKeys + 1)).Get(), item), S_OK);
            expected.push_back(kKeys + 1);
            ASSERT_EQ(d->Remove(com::Bstr(KeyOf(1)).Get()), S_OK);
            expected.erase(expected.begin());
            ExpectPaired(d.Get(), expected, context + ", after more changes");
        }
        EXPECT_TRUE(removed) << "the removal never got through";
        EXPECT_TRUE(stringFailureMet) << "no string allocation of the removal was refused";
    }
}

std::string Ascii(std::wstring_view text) { return std::string(text.begin(), text.end()); }

// Loading the text form as memory runs out at each allocation in turn: the load answers
// E_OUTOFMEMORY, or succeeds with every entry; nested collections and items without a
// key (merged as text) included, through AsString and through Item with an empty key.
TEST_F(OutOfMemory, TextLoadsAnswerOutOfMemoryOrLoadEverything) {
    const com::Bstr text(L"a=1;s={p=1;q=[x;y]};=b=2;={c=3};l=[u;v];=d=4");
    const wchar_t* const expected = L"a=1;s={p=1;q=[x;y;];};b=2;c=3;l=[u;v;];d=4;";
    const com::Variant value = com::Variant::FromString(text.View());
    const com::Bstr noKey(L"");
    const struct {
        const char* through;
        std::function<HRESULT(IDictionary*)> load;
    } loads[] = {
        {"AsString", [&](IDictionary* d) { return d->put_AsString(text.Get()); }},
        {"Item with an empty key", [&](IDictionary* d) { return d->put_Item(noKey.Get(), value); }},
    };
    for (const auto& load : loads) {
        for (const bool onlyOne : {false, true}) {
            bool loaded = false;
            bool stringFailureMet = false;
            for (long budget = 0; budget < 2000 && !loaded; ++budget) {
                const std::string context = std::string(load.through) + ", budget " + std::to_string(budget) +
                                            (onlyOne ? " (one failure)" : "");
                com::ComPtr<kestrine::Dictionary> d;
                ASSERT_EQ(com::CreateObject(d), S_OK);
                failing_allocation::Arm(budget, onlyOne);
                const HRESULT hr = load.load(d.Get());
                failing_allocation::Disarm();
                const bool injected = failing_allocation::refused != 0;
                stringFailureMet = stringFailureMet || failing_allocation::refusedStrings != 0;
                if (hr == S_OK && !injected) loaded = true;
                if (hr == S_OK) {
                    com::Bstr back;
                    ASSERT_EQ(d->get_AsString(back.Put()), S_OK) << context;
                    EXPECT_EQ(Ascii(back.View()), Ascii(expected)) << context;
                } else {
                    ASSERT_EQ(hr, E_OUTOFMEMORY) << context;
                    ASSERT_TRUE(injected) << context << ": out of memory without a refused allocation";
                }
            }
            EXPECT_TRUE(loaded) << load.through << ": the load never got through";
            EXPECT_TRUE(stringFailureMet) << load.through << ": no string allocation of the load was refused";
        }
    }
}

// The description of the thread's error info.
std::wstring ErrorText() {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return L"(none)";
    BSTR text = nullptr;
    info->GetDescription(&text);
    info->Release();
    std::wstring t = text ? text : L"";
    SysFreeString(text);
    return t;
}

// The XML parser is set up on the library's first XML load, for good or, when memory
// runs out then, for never (xml_start_test.cpp): one load with memory to spare.
void StartXmlParser() {
    com::ComPtr<kestrine::Dictionary> d;
    ASSERT_EQ(com::CreateObject(d), S_OK);
    ASSERT_EQ(d->put_XML(com::Variant::FromString(L"<d><a>1</a></d>")), S_OK);
}

// Loading the XML form as memory runs out at each allocation in turn (the parser's, the
// loader's own strings and vectors, the collections'): the load answers E_OUTOFMEMORY
// and leaves nothing of the document, or succeeds with every entry and attribute.
TEST_F(OutOfMemory, XmlLoadsAnswerOutOfMemoryAndLeaveNothingOrLoadEverything) {
    const com::Variant document = com::Variant::FromString(
        L"<r id=\"7\" kind=\"root\"><a>1</a><s n=\"x\"><p>1</p><q>2</q></s><l>u</l><l>v</l><c><![CDATA[<x>]]></c></r>");
    const wchar_t* const expected = L"a=1;s={p=1;q=2;};l=[u;v;];c=<![CDATA[<x>]]>;";
    const wchar_t* const expectedAttributes = L"id=7;kind=root;";
    StartXmlParser();
    for (const bool onlyOne : {false, true}) {
        bool loaded = false;
        bool failureMet = false;
        for (long budget = 0; budget < 5000 && !loaded; ++budget) {
            const std::string context = "budget " + std::to_string(budget) + (onlyOne ? " (one failure)" : "");
            com::ComPtr<kestrine::Dictionary> d;
            ASSERT_EQ(com::CreateObject(d), S_OK);
            failing_allocation::Arm(budget, onlyOne);
            const HRESULT hr = d->put_XML(document);
            failing_allocation::Disarm();
            const bool injected = failing_allocation::refused != 0;
            if (hr == S_OK && !injected) loaded = true;
            com::Bstr back;
            ASSERT_EQ(d->get_AsString(back.Put()), S_OK) << context;
            VARIANT_BOOL hasAttributes = VARIANT_FALSE;
            ASSERT_EQ(d->get_HasAttributes(&hasAttributes), S_OK) << context;
            if (hr == S_OK) {
                EXPECT_EQ(Ascii(back.View()), Ascii(expected)) << context;
                com::ComPtr<IDictionary> attributes;
                ASSERT_EQ(d->get_Attributes(attributes.Put()), S_OK) << context;
                com::Bstr attributesText;
                ASSERT_EQ(attributes->get_AsString(attributesText.Put()), S_OK) << context;
                EXPECT_EQ(Ascii(attributesText.View()), Ascii(expectedAttributes)) << context;
            } else {
                failureMet = true;
                ASSERT_EQ(hr, E_OUTOFMEMORY) << context << ": " << Ascii(ErrorText());
                ASSERT_TRUE(injected) << context << ": out of memory without a refused allocation";
                EXPECT_EQ(Ascii(back.View()), "") << context << ": a failed load left part of the document";
                EXPECT_EQ(hasAttributes, VARIANT_FALSE) << context << ": a failed load left attributes";
            }
        }
        EXPECT_TRUE(loaded) << "the load never got through";
        EXPECT_TRUE(failureMet) << "no load ran out of memory";
    }
}

// Union with a text, in either form, as memory runs out at each allocation in turn: it
// merges every missing entry, or answers E_OUTOFMEMORY with what it merged before the
// failure (the first entries, in order), and nothing when the text itself could not be
// loaded.
TEST_F(OutOfMemory, UnionWithATextMergesEverythingOrAnswersOutOfMemory) {
    const wchar_t* const texts[] = {L"a=1;b=2;c=3", L"<d><a>1</a><b>2</b><c>3</c></d>"};
    const std::string merged[] = {"x=0;", "x=0;a=1;", "x=0;a=1;b=2;", "x=0;a=1;b=2;c=3;"};
    StartXmlParser();
    for (const wchar_t* text : texts) {
        const com::Variant argument = com::Variant::FromString(text);
        for (const bool onlyOne : {false, true}) {
            bool through = false;
            bool failureMet = false;
            for (long budget = 0; budget < 2000 && !through; ++budget) {
                const std::string context = Ascii(text) + ", budget " + std::to_string(budget) +
                                            (onlyOne ? " (one failure)" : "");
                com::ComPtr<kestrine::Dictionary> d;
                ASSERT_EQ(com::CreateObject(d), S_OK);
                const com::Variant zero = com::Variant::FromLong(0);
                ASSERT_EQ(d->Add(com::Bstr(L"x").Get(), zero), S_OK);
                failing_allocation::Arm(budget, onlyOne);
                const HRESULT hr = d->Union(argument);
                failing_allocation::Disarm();
                const bool injected = failing_allocation::refused != 0;
                if (hr == S_OK && !injected) through = true;
                com::Bstr back;
                ASSERT_EQ(d->get_AsString(back.Put()), S_OK) << context;
                if (hr == S_OK) {
                    EXPECT_EQ(Ascii(back.View()), merged[3]) << context << ": merged in part behind S_OK";
                } else {
                    failureMet = true;
                    ASSERT_EQ(hr, E_OUTOFMEMORY) << context;
                    ASSERT_TRUE(injected) << context << ": out of memory without a refused allocation";
                    EXPECT_NE(std::find(std::begin(merged), std::end(merged) - 1, Ascii(back.View())), std::end(merged) - 1)
                        << context << ": merged " << Ascii(back.View());
                }
            }
            EXPECT_TRUE(through) << Ascii(text) << ": Union never got through";
            EXPECT_TRUE(failureMet) << Ascii(text) << ": Union never ran out of memory";
        }
    }
}

}  // namespace
