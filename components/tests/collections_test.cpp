// Dictionary and List called directly through their interfaces (as a C++ client and the
// device libraries call them), for what a script cannot show: flag values other than
// -1 and 0, null pointers, threads, and large random sequences against a model.
#include "Dictionary.h"
#include "Kestrine.h"
#include "List.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/Variant.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace kestrine;

namespace {

// The temporary lives to the end of the full expression, so Text(...).Get() can go straight into a
// call. Keep the Bstr itself in a variable if the pointer is needed in a later statement.
com::Bstr Text(const std::wstring& s) { return com::Bstr(s); }

// Uses EXPECT because a fatal gtest assertion cannot stand in a function that returns a value. A
// result that is not a string becomes a text no test uses as a key, so the caller's comparison
// fails instead of reading the wrong union member.
std::wstring KeyAt(IList* keys, LONG position) {
    com::Variant key;
    EXPECT_EQ(keys->get_Item(position, &key), S_OK);
    return key.vt == VT_BSTR ? std::wstring(com::View(key.bstrVal)) : L"<not a string>";
}

// GetErrorInfo takes the error object off the calling thread, so asking a second time gives false.
// Tests that expect none clear the thread's slot before their calls.
bool HasErrorInfo() {
    com::ComPtr<IErrorInfo> info;
    return GetErrorInfo(0, info.Put()) == S_OK && info;
}

class Collections : public ::testing::Test {
protected:
    void SetUp() override {
        // The threads that a test starts do not initialize COM themselves; they count as members
        // of the multithreaded apartment for as long as this thread keeps it alive.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(com::CreateObject(dictionary_), S_OK);
        ASSERT_EQ(com::CreateObject(list_), S_OK);
    }
    void TearDown() override {
        // The references go before CoUninitialize; left to the member destructors, they would be
        // released after COM had shut down.
        dictionary_.Reset();
        list_.Reset();
        CoUninitialize();
    }

    com::ComPtr<kestrine::Dictionary> dictionary_;
    com::ComPtr<kestrine::List> list_;
};

TEST_F(Collections, FlagsAreTrueOnlyForMinusOne) {
    VARIANT_BOOL value = 0;
    // 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), and must read back as false rather
    // than as 1.
    ASSERT_EQ(dictionary_->put_CaseSensitiveKeys(1), S_OK);
    dictionary_->get_CaseSensitiveKeys(&value);
    EXPECT_EQ(value, VARIANT_FALSE);
    // Without this second half, a setter that ignored its argument would pass as well.
    ASSERT_EQ(dictionary_->put_CaseSensitiveKeys(VARIANT_TRUE), S_OK);
    dictionary_->get_CaseSensitiveKeys(&value);
    EXPECT_EQ(value, VARIANT_TRUE);

    dictionary_->put_AssignmentAdds(1);
    dictionary_->get_AssignmentAdds(&value);
    EXPECT_EQ(value, VARIANT_FALSE);
    list_->put_AssignmentAdds(1);
    list_->get_AssignmentAdds(&value);
    EXPECT_EQ(value, VARIANT_FALSE);
    list_->put_AssignmentAdds(VARIANT_TRUE);
    list_->get_AssignmentAdds(&value);
    EXPECT_EQ(value, VARIANT_TRUE);
}

TEST_F(Collections, NullOutPointersGiveEPointerWithoutErrorInfo) {
    // An error object left on this thread by earlier work would make the last check fail.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(dictionary_->get_Count(nullptr), E_POINTER);
    // A null key alone is valid and asks for the whole dictionary, so it is the null result
    // pointer that is refused here.
    EXPECT_EQ(dictionary_->get_Item(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(dictionary_->get_Exists(Text(L"k").Get(), nullptr), E_POINTER);
    EXPECT_EQ(dictionary_->get_IndexOf(Text(L"k").Get(), nullptr), E_POINTER);
    EXPECT_EQ(dictionary_->get_Keys(nullptr), E_POINTER);
    EXPECT_EQ(dictionary_->get_AsString(nullptr), E_POINTER);
    EXPECT_EQ(dictionary_->get_Attributes(nullptr), E_POINTER);
    EXPECT_EQ(dictionary_->get__NewEnum(nullptr), E_POINTER);
    EXPECT_EQ(list_->get_Item(1, nullptr), E_POINTER);
    EXPECT_EQ(list_->get_Name(nullptr), E_POINTER);
    EXPECT_EQ(list_->get_Attributes(nullptr), E_POINTER);
    EXPECT_EQ(list_->get_Parent(nullptr), E_POINTER);
    EXPECT_FALSE(HasErrorInfo());
}

TEST_F(Collections, AddMayOmitTheOutPosition) {
    com::Variant item = com::Variant::FromString(L"x");
    EXPECT_EQ(list_->Add(item, nullptr), S_OK);
    LONG count = 0;
    list_->get_Count(&count);
    EXPECT_EQ(count, 1);
}

TEST_F(Collections, NameIsANullStringUntilSet) {
    com::Bstr name;
    // COM treats a null BSTR and an empty one as the same text, but these checks tell them apart:
    // null means never set, while putting a null name stores an empty, non-null string.
    ASSERT_EQ(dictionary_->get_Name(name.Put()), S_OK);
    EXPECT_TRUE(name.IsNull());
    ASSERT_EQ(dictionary_->put_Name(nullptr), S_OK);
    ASSERT_EQ(dictionary_->get_Name(name.Put()), S_OK);
    EXPECT_FALSE(name.IsNull());
    EXPECT_EQ(name.Length(), 0u);
    ASSERT_EQ(list_->get_Name(name.Put()), S_OK);
    EXPECT_TRUE(name.IsNull());
}

TEST_F(Collections, AnEmptyCollectionWritesANullString) {
    // Begins non-null, so that the null found below is not merely the variable's initial state.
    com::Bstr text(L"not null");
    ASSERT_EQ(dictionary_->get_AsString(text.Put()), S_OK);
    EXPECT_TRUE(text.IsNull());
    ASSERT_EQ(list_->get_AsString(text.Put()), S_OK);
    EXPECT_TRUE(text.IsNull());
    com::Variant whole;
    // The whole of an empty dictionary is still typed as a string: VT_BSTR with a null pointer,
    // not VT_EMPTY.
    ASSERT_EQ(dictionary_->get_Item(nullptr, &whole), S_OK);
    EXPECT_EQ(whole.vt, VT_BSTR);
    EXPECT_EQ(whole.bstrVal, nullptr);
}

TEST_F(Collections, ListXmlPutIsNotImplementedAndSetsNoErrorInfo) {
    SetErrorInfo(0, nullptr);
    com::Variant xml = com::Variant::FromString(L"<list/>");
    EXPECT_EQ(list_->put_XML(xml), E_NOTIMPL);
    EXPECT_FALSE(HasErrorInfo());
}

TEST_F(Collections, AFailedReadLeavesAnErrorValue) {
    com::Variant item;
    // The list is empty, so position 3 is out of range. The result is written although the call
    // fails, and carries the same code as the HRESULT.
    EXPECT_EQ(list_->get_Item(3, &item), DISP_E_BADINDEX);
    EXPECT_EQ(item.vt, VT_ERROR);
    EXPECT_EQ(item.scode, DISP_E_BADINDEX);
}

TEST_F(Collections, AssigningAFarPositionGrowsInOneStep) {
    // A VARIANT takes 16 bytes in a 32-bit process, hence 800 MB for 50,000,000 of them; at 24
    // bytes each a 64-bit process needs 1.2 GB.
    const LONG farPosition = 50000000;
    com::Variant one = com::Variant::FromLong(1);
    const HRESULT hr = list_->put_Item(farPosition, one);
    LONG count = -1;
    list_->get_Count(&count);
    // A refused growth must leave the list as it was, with no part of the gap added.
    if (hr == E_OUTOFMEMORY) {  // a 32-bit process may not find 800 MB in one piece
        EXPECT_EQ(count, 0);
        return;
    }
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(count, farPosition);
    com::Variant item;
    ASSERT_EQ(list_->get_Item(farPosition, &item), S_OK);
    EXPECT_EQ(item.lVal, 1);
    // The positions that the growth filled in hold Empty; only the last one holds the assigned
    // value.
    ASSERT_EQ(list_->get_Item(farPosition - 1, &item), S_OK);
    EXPECT_EQ(item.vt, VT_EMPTY);
}

// Random adds, removals, assignments and renames against a model of the entries in order.
TEST_F(Collections, DictionaryPositionsFollowAModelThroughRandomChanges) {
    // Entry i of the model stands for position i + 1 in the dictionary. Vector order is the
    // expected order: new keys go to the end, and a removal moves later entries down by one.
    std::vector<std::pair<std::wstring, LONG>> model;
    // The fixed seed gives the same sequence on each run, so a failure at a given step can be
    // repeated.
    std::mt19937 random(99);
    com::ComPtr<IList> keys;
    com::ComPtr<IList> items;
    // Both lists are fetched once, while the dictionary is empty, and read after later changes, so
    // they must follow the dictionary rather than be copies.
    ASSERT_EQ(dictionary_->get_Keys(keys.Put()), S_OK);
    ASSERT_EQ(dictionary_->get_Items(items.Put()), S_OK);
    auto find = [&](const std::wstring& key) {
        return std::find_if(model.begin(), model.end(), [&](const auto& entry) { return entry.first == key; });
    };
    for (int step = 0; step < 4000; ++step) {
        // 600 possible keys over 4000 steps make both hits and misses frequent.
        const std::wstring key = L"k" + std::to_wstring(random() % 600);
        const int operation = static_cast<int>(random() % 10);
        // Looked up before the dictionary changes. The iterator is not used again after
        // emplace_back or erase, which would invalidate it.
        const auto found = find(key);
        // Of the ten values, 0 to 4 assign, 5 to 8 remove and 9 renames.
        if (operation < 5) {
            com::Variant value = com::Variant::FromLong(step);
            ASSERT_EQ(dictionary_->put_Item(Text(key).Get(), value), S_OK);
            if (found == model.end())
                model.emplace_back(key, step);
            else
                found->second = step;
        } else if (operation < 9) {
            const HRESULT hr = dictionary_->Remove(Text(key).Get());
            if (found == model.end()) {
                ASSERT_EQ(hr, DISP_E_BADINDEX);
            } else {
                ASSERT_EQ(hr, S_OK);
                model.erase(found);
            }
        } else {
            // The step number makes the new name unique, and its "r" keeps it apart from the drawn
            // "k" keys. A rename therefore never meets an existing key, and a renamed entry stays
            // to the end.
            const std::wstring renamed = L"r" + std::to_wstring(step);
            const HRESULT hr = dictionary_->put_Key(Text(key).Get(), Text(renamed).Get());
            if (found == model.end()) {
                ASSERT_EQ(hr, DISP_E_BADINDEX);
            } else {
                ASSERT_EQ(hr, S_OK);
                // Only the key changes: a renamed entry must keep its position and its item.
                found->first = renamed;
            }
        }
        // The full comparison looks up every entry, so it runs on one step in a hundred, beginning
        // with step 0.
        if (step % 100 != 0) continue;
        LONG count = 0;
        dictionary_->get_Count(&count);
        ASSERT_EQ(static_cast<size_t>(count), model.size());
        for (size_t i = 0; i < model.size(); ++i) {
            const LONG position = static_cast<LONG>(i + 1);
            LONG index = 0;
            ASSERT_EQ(dictionary_->get_IndexOf(Text(model[i].first).Get(), &index), S_OK);
            ASSERT_EQ(index, position) << "step " << step;
            ASSERT_EQ(KeyAt(keys.Get(), position), model[i].first);
            com::Variant item;
            ASSERT_EQ(items->get_Item(position, &item), S_OK);
            ASSERT_EQ(item.lVal, model[i].second);
        }
    }
}

// Threads share one dictionary (the free-threaded marshaler hands out direct pointers):
// each adds, changes and removes keys of its own while another assigns through Items
// and a third enumerates. The two lists never get out of step, and every thread's
// entries end up exactly as it left them.
TEST_F(Collections, ThreadsShareOneDictionary) {
    com::ComPtr<IList> keys;
    com::ComPtr<IList> items;
    ASSERT_EQ(dictionary_->get_Keys(keys.Put()), S_OK);
    ASSERT_EQ(dictionary_->get_Items(items.Put()), S_OK);
    // A plain pointer is enough, because the fixture holds its reference until all threads have
    // been joined.
    IDictionary* shared = dictionary_.Get();
    constexpr int kWriters = 3;
    constexpr int kKeys = 400;
    std::atomic<bool> stop{false};
    std::atomic<int> refusedGrowth{0};
    // The writers start once the assigner and the enumerator have each been round once,
    // so that on a loaded machine the writers cannot be done before the others ran.
    std::atomic<int> roundsBegun{0};

    // The id is part of each key (writer 1 uses "w1-0" to "w1-399"), so no writer touches
    // another's entries. Removing the even numbers leaves each with 200.
    auto writer = [&](int id) {
        while (roundsBegun < 2) std::this_thread::yield();
        for (int i = 0; i < kKeys; ++i) {
            com::Variant value = com::Variant::FromLong(i);
            shared->put_Item(Text(L"w" + std::to_wstring(id) + L"-" + std::to_wstring(i)).Get(), value);
        }
        for (int i = 0; i < kKeys; i += 2) shared->Remove(Text(L"w" + std::to_wstring(id) + L"-" + std::to_wstring(i)).Get());
    };
    auto assigner = [&]() {
        // Each helper thread counts its first round only, so roundsBegun reaches 2 only when both
        // have had theirs.
        bool assignedOnce = false;
        while (!stop) {
            // The count can be out of date by the time of the assignment. If a writer has added a
            // key in between, count + 1 is a real position and its item is overwritten, which is
            // why the final checks compare keys and not item values.
            LONG count = 0;
            items->get_Count(&count);
            com::Variant marker = com::Variant::FromString(L"assigned");
            // Positions just past the end must never grow the items list.
            if (items->put_Item(count + 1, marker) == DISP_E_BADINDEX) ++refusedGrowth;
            if (!assignedOnce) {
                assignedOnce = true;
                ++roundsBegun;
            }
        }
    };
    auto enumerator = [&]() {
        bool enumeratedOnce = false;
        while (!stop) {
            com::ComPtr<IUnknown> unknown;
            if (FAILED(shared->get__NewEnum(unknown.Put()))) continue;
            com::ComPtr<IEnumVARIANT> keysNow = unknown.As<IEnumVARIANT>();
            com::Variant key;
            ULONG fetched = 0;
            while (keysNow->Next(1, &key, &fetched) == S_OK) key.Clear();
            if (!enumeratedOnce) {
                enumeratedOnce = true;
                ++roundsBegun;
            }
        }
    };
    std::vector<std::thread> threads;
    std::thread assigning(assigner);
    std::thread enumerating(enumerator);
    for (int id = 0; id < kWriters; ++id) threads.emplace_back(writer, id);
    for (auto& t : threads) t.join();
    // Set only after the writers are joined, so the other two threads keep running through all the
    // additions and removals.
    stop = true;
    assigning.join();
    enumerating.join();

    LONG keyCount = 0;
    LONG itemCount = 0;
    keys->get_Count(&keyCount);
    items->get_Count(&itemCount);
    // 3 writers * 400 keys / 2 = 600.
    EXPECT_EQ(keyCount, kWriters * kKeys / 2);
    EXPECT_EQ(itemCount, keyCount);
    // Certain even on a slow machine: the assigner's first round comes before any writer starts,
    // so it finds a count of 0 and is refused position 1.
    EXPECT_GT(refusedGrowth.load(), 0);
    for (int id = 0; id < kWriters; ++id) {
        for (int i = 1; i < kKeys; i += 2) {
            const std::wstring key = L"w" + std::to_wstring(id) + L"-" + std::to_wstring(i);
            LONG index = 0;
            ASSERT_EQ(shared->get_IndexOf(Text(key).Get(), &index), S_OK);
            ASSERT_GT(index, 0) << "missing " << std::string(key.begin(), key.end());
            // Checks the way back as well: the position found for a key must lead to that same
            // key.
            ASSERT_EQ(KeyAt(keys.Get(), index), key);
        }
    }
}

}  // namespace

// The texts of the items an enumerator fetched, "|" for a slot left Empty.
std::wstring Fetched(const VARIANT* items, ULONG count) {
    std::wstring seen;
    for (ULONG i = 0; i < count; ++i) {
        if (i > 0) seen += L",";
        com::Variant text;
        // Empty is tested before the conversion, which would turn it into an empty text and hide
        // the difference.
        seen += items[i].vt == VT_EMPTY ? L"|" : SUCCEEDED(text.ChangeToString(items[i])) ? com::View(text.bstrVal) : L"?";
    }
    return seen;
}

TEST_F(Collections, EnumeratorsFetchSeveralSkipResetAndClone) {
    list_->put_AsString(Text(L"a;b;c;d;e").Get());
    // The same steps serve both collections, because a dictionary enumerates its keys and these
    // are the same letters as the list's items.
    for (const bool ofDictionary : {false, true}) {
        if (ofDictionary) dictionary_->put_AsString(Text(L"a=1;b=2;c=3;d=4;e=5").Get());
        com::ComPtr<IUnknown> unknown;
        ASSERT_EQ(ofDictionary ? dictionary_->get__NewEnum(unknown.Put()) : list_->get__NewEnum(unknown.Put()), S_OK);
        com::ComPtr<IEnumVARIANT> e = unknown.As<IEnumVARIANT>();
        ASSERT_TRUE(e);
        // These are plain VARIANTs that do not free themselves, so each batch is cleared before
        // the array is used again, and only the slots that were fetched.
        VARIANT out[4];
        ULONG fetched = 99;

        ASSERT_EQ(e->Next(2, out, &fetched), S_OK);  // several at once
        EXPECT_EQ(fetched, 2u);
        EXPECT_EQ(Fetched(out, fetched), L"a,b");
        for (ULONG i = 0; i < fetched; ++i) VariantClear(&out[i]);

        EXPECT_EQ(e->Skip(1), S_OK);  // past c
        // Two were fetched and one skipped, so the clone is taken standing before d.
        com::ComPtr<IEnumVARIANT> clone;
        ASSERT_EQ(e->Clone(clone.Put()), S_OK);

        // S_FALSE still delivers what was left: d and e arrive and have to be cleared like any
        // others.
        ASSERT_EQ(e->Next(4, out, &fetched), S_FALSE);  // fewer left than asked for
        EXPECT_EQ(fetched, 2u);
        EXPECT_EQ(Fetched(out, fetched), L"d,e");
        for (ULONG i = 0; i < fetched; ++i) VariantClear(&out[i]);
        ASSERT_EQ(e->Next(1, out, &fetched), S_FALSE);
        EXPECT_EQ(fetched, 0u);
        EXPECT_EQ(e->Skip(1), S_FALSE);

        // The clone goes on from where the original stood, on its own.
        ASSERT_EQ(clone->Next(1, out, nullptr), S_OK);
        EXPECT_EQ(Fetched(out, 1), L"d");
        VariantClear(&out[0]);

        ASSERT_EQ(e->Reset(), S_OK);
        ASSERT_EQ(e->Next(1, out, nullptr), S_OK);
        EXPECT_EQ(Fetched(out, 1), L"a");
        VariantClear(&out[0]);
        // Four remain after a, so skipping ten stops at the end and says S_FALSE.
        EXPECT_EQ(e->Skip(10), S_FALSE);  // skips what there is
        ASSERT_EQ(e->Next(1, out, &fetched), S_FALSE);
        EXPECT_EQ(fetched, 0u);
        // The enumerator is at its end here, yet the missing count is reported rather than
        // S_FALSE. With a single element the count may be null, as above.
        EXPECT_EQ(e->Next(2, out, nullptr), E_INVALIDARG);  // several need the count

        // A change after the enumeration began does not reach it nor its clones.
        ASSERT_EQ(e->Reset(), S_OK);
        if (ofDictionary) {
            // The dictionary now holds renamed, c, d, e, and in the other branch the list holds
            // changed, c, d, e. The enumerator must still give a, b, c.
            dictionary_->put_Key(Text(L"a").Get(), Text(L"renamed").Get());
            dictionary_->Remove(Text(L"b").Get());
        } else {
            com::Variant changed = com::Variant::FromString(L"changed");
            list_->put_Item(1, changed);
            list_->Remove(2);
        }
        com::ComPtr<IEnumVARIANT> late;
        // Cloned after the change but before the next fetch, so it starts at a and must share the
        // old contents.
        ASSERT_EQ(e->Clone(late.Put()), S_OK);
        ASSERT_EQ(e->Next(3, out, &fetched), S_OK);
        EXPECT_EQ(Fetched(out, fetched), L"a,b,c");
        for (ULONG i = 0; i < fetched; ++i) VariantClear(&out[i]);
        ASSERT_EQ(late->Next(2, out, &fetched), S_OK);
        EXPECT_EQ(Fetched(out, fetched), L"a,b");
        for (ULONG i = 0; i < fetched; ++i) VariantClear(&out[i]);
    }
}
