// Dictionary removal when memory runs out midway: this program replaces the C++
// allocation functions so that, once armed, every allocation from the n-th on fails.
// For every n until the removal gets through, the removal either succeeds or changes
// nothing, and the keys and items stay paired throughout.
// The replacements below pair malloc with free; the compiler cannot see that through
// the inlined allocation functions.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "Dictionary.h"
#include "Kestrine.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/Object.h>
#include <com/Variant.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

// Allocations left before memory runs out; -1 while disarmed. Once at 0 it stays there.
std::atomic<long> allocationsLeft{-1};

bool AllocationFails() {
    long left = allocationsLeft.load();
    while (left > 0)
        if (allocationsLeft.compare_exchange_weak(left, left - 1)) return false;
    return left == 0;
}

void* Allocate(std::size_t size) { return AllocationFails() ? nullptr : std::malloc(size ? size : 1); }

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override {
        allocationsLeft = -1;
        CoUninitialize();
    }
};

TEST_F(OutOfMemory, RemovalRemovesFromKeysAndItemsOrFromNeither) {
    // Removed before the sweep: none (the first hole), or some (holes being counted).
    const std::vector<std::vector<int>> earlierRemovals = {{}, {3, 7, 30}};
    for (const auto& earlier : earlierRemovals) {
        bool removed = false;
        for (long budget = 0; budget < 200 && !removed; ++budget) {
            const std::string context = "budget " + std::to_string(budget) + ", " +
                                        std::to_string(earlier.size()) + " removed before";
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
            allocationsLeft = budget;
            const HRESULT hr = d->Remove(victim.Get());
            allocationsLeft = -1;

            if (hr == S_OK) {
                removed = true;
                expected.erase(std::find(expected.begin(), expected.end(), 20));
            } else {
                ASSERT_EQ(hr, E_OUTOFMEMORY) << context;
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
    }
}

}  // namespace
