#include "KeyIndex.h"
#include "VariantStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <random>
#include <vector>

using kestrine::GrowCapacity;
using kestrine::KeyIndex;
using kestrine::VariantStore;

namespace {

VARIANT Number(LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

HRESULT Append(VariantStore& store, LONG value, uint32_t* slot = nullptr) {
    VARIANT v = Number(value);
    return store.Append(v, slot);
}

// Every position of the store against the model, both ways between positions and slots.
void ExpectSame(VariantStore& store, const std::vector<LONG>& model) {
    ASSERT_EQ(store.Count(), model.size());
    for (uint32_t position = 1; position <= model.size(); ++position) {
        const VARIANT& item = store.At(position);
        if (model[position - 1] == 0) {
            ASSERT_EQ(item.vt, VT_EMPTY) << "position " << position;
        } else {
            ASSERT_EQ(item.vt, VT_I4) << "position " << position;
            ASSERT_EQ(item.lVal, model[position - 1]) << "position " << position;
        }
        ASSERT_EQ(store.PositionOf(store.SlotAt(position)), position);
    }
    std::vector<LONG> visited;
    store.ForEach([&](uint32_t, const VARIANT& item) { visited.push_back(item.vt == VT_I4 ? item.lVal : 0); });
    ASSERT_EQ(visited, model);
}

TEST(GrowCapacity, DoublesWhileSmallThenGrowsByHalfAndRefusesWhatCannotFit) {
    const size_t bigMax = SIZE_MAX / sizeof(VARIANT);
    struct Case {
        size_t current, needed, maxSlots, expected;
    } cases[] = {
        {0, 1, 100000, 2},             // the first block is small
        {2, 3, 100000, 4},             // doubled while small
        {8, 8, 100000, 8},             // fits already
        {8, 9, 100000, 16},            // doubled while small
        {4096, 4097, 100000, 6144},    // by half once large
        {32, 500, 100000, 500},        // one step to a far target, not page by page
        {90000, 90001, 100000, 100000},  // capped at the maximum
        {0, 100001, 100000, 0},        // beyond the maximum
        {32, 0x7FFFFFFF, 0x0FFFFFFF, 0},           // 32-bit: 2^31 VARIANTs do not fit in size_t
        {32, 50000000, 0x0FFFFFFF, 50000000},      // 32-bit: fits the address range (allocation may fail)
        {bigMax - 1, bigMax, bigMax, bigMax},      // no overflow in current + current / 2
    };
    for (const Case& c : cases)
        EXPECT_EQ(GrowCapacity(c.current, c.needed, c.maxSlots), c.expected)
            << c.current << " -> " << c.needed << " (max " << c.maxSlots << ")";
}

TEST(VariantStore, KeepsPositionsThroughRandomChanges) {
    VariantStore store;
    std::vector<LONG> model;
    std::mt19937 random(20240611);
    LONG next = 1;
    for (int step = 0; step < 6000; ++step) {
        const int operation = static_cast<int>(random() % 100);
        if (operation < 45 || model.empty()) {
            ASSERT_EQ(Append(store, next), S_OK);
            model.push_back(next++);
        } else if (operation < 85) {
            const uint32_t position = 1 + random() % model.size();
            store.Erase(position);
            model.erase(model.begin() + (position - 1));
        } else if (operation < 95) {
            const uint32_t position = 1 + random() % (model.size() + 1);
            VARIANT v = Number(next);
            ASSERT_EQ(store.Insert(position, v), S_OK);
            model.insert(model.begin() + (position - 1), next++);
        } else if (operation < 99) {
            const uint32_t count = static_cast<uint32_t>(model.size() + random() % 40);
            ASSERT_EQ(store.Extend(count), S_OK);
            model.resize(count, 0);
        } else {
            store.Clear();
            model.clear();
        }
        if (step % 50 == 0) ExpectSame(store, model);
    }
    ExpectSame(store, model);
}

TEST(VariantStore, SlotsStayValidUntilTheGenerationChanges) {
    VariantStore store;
    std::map<LONG, uint32_t> slots;
    for (LONG value = 1; value <= 1000; ++value) {
        uint32_t slot = 0;
        ASSERT_EQ(Append(store, value, &slot), S_OK);
        slots[value] = slot;
    }
    int renumberings = 0;
    std::mt19937 random(7);
    while (slots.size() > 10) {
        auto victim = slots.begin();
        std::advance(victim, random() % slots.size());
        const uint32_t generation = store.Generation();
        store.EraseSlot(victim->second);
        slots.erase(victim);
        if (store.Generation() != generation) {
            ++renumberings;
            // The owner re-reads the slots, as Dictionary does.
            slots.clear();
            store.ForEach([&](uint32_t slot, const VARIANT& item) { slots[item.lVal] = slot; });
        }
        for (const auto& [value, slot] : slots) ASSERT_EQ(store.Slot(slot).lVal, value);
    }
    EXPECT_GT(renumberings, 0) << "the holes were squeezed out along the way";
    EXPECT_LT(renumberings, 20) << "but not after every removal";
}

TEST(VariantStore, ErasingTheLastItemMovesNothing) {
    VariantStore store;
    for (LONG value = 1; value <= 5; ++value) ASSERT_EQ(Append(store, value), S_OK);
    const uint32_t generation = store.Generation();
    store.Erase(5);
    EXPECT_EQ(store.Generation(), generation);
    ExpectSame(store, {1, 2, 3, 4});
}

TEST(VariantStore, DropLastUndoesAnAppendAlsoWithHoles) {
    VariantStore store;
    for (LONG value = 1; value <= 5; ++value) ASSERT_EQ(Append(store, value), S_OK);
    store.Erase(2);
    ASSERT_EQ(Append(store, 6), S_OK);
    store.DropLast();
    ExpectSame(store, {1, 3, 4, 5});
    ASSERT_EQ(Append(store, 7), S_OK);
    ExpectSame(store, {1, 3, 4, 5, 7});
}

TEST(VariantStore, ExtendingFarFillsWithEmptyAndKeepsItems) {
    VariantStore store;
    for (LONG value = 1; value <= 40; ++value) ASSERT_EQ(Append(store, value), S_OK);
    store.Erase(1);
    store.Erase(1);
    ASSERT_EQ(store.Extend(100000), S_OK);
    ASSERT_EQ(store.Count(), 100000u);
    EXPECT_EQ(store.At(1).lVal, 3);
    EXPECT_EQ(store.At(38).lVal, 40);
    EXPECT_EQ(store.At(39).vt, VT_EMPTY);
    EXPECT_EQ(store.At(100000).vt, VT_EMPTY);
}

HRESULT AppendKey(VariantStore& store, const std::wstring& key, uint32_t* slot) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(key.data(), static_cast<UINT>(key.size()));
    return store.Append(v, slot);
}

// Keys added and removed at random (many sharing probe runs in a table that grows from
// 16 entries), checked against a set after every change, in both folding modes.
TEST(KeyIndex, FindsExactlyTheIndexedKeysThroughGrowthAndRemovals) {
    for (bool caseSensitive : {false, true}) {
        VariantStore keys;
        KeyIndex index(keys);
        index.SetCaseSensitive(caseSensitive);
        std::map<std::wstring, uint32_t> model;  // key as added -> slot
        std::mt19937 random(caseSensitive ? 5 : 6);
        for (int step = 0; step < 3000; ++step) {
            std::wstring key = L"k" + std::to_wstring(random() % 400);
            if (random() % 2) key[0] = L'K';
            const uint32_t hash = index.Hash(key);
            const auto found = index.Find(key, hash);
            auto inModel = model.end();
            for (auto it = model.begin(); it != model.end(); ++it) {
                const bool same = caseSensitive ? it->first == key : _wcsicmp(it->first.c_str(), key.c_str()) == 0;
                if (same) inModel = it;
            }
            ASSERT_EQ(found.has_value(), inModel != model.end()) << "step " << step;
            if (found) {
                ASSERT_EQ(*found, inModel->second);
                index.Remove(hash, *found);
                const uint32_t generation = keys.Generation();
                keys.EraseSlot(*found);
                model.erase(inModel);
                if (keys.Generation() != generation) {
                    // As Dictionary does after the store squeezed out its holes.
                    ASSERT_EQ(index.Rebuild(), S_OK);
                    model.clear();
                    keys.ForEach([&](uint32_t slot, const VARIANT& k) { model[k.bstrVal] = slot; });
                }
                ASSERT_FALSE(index.Find(key)) << "removed";
            } else {
                uint32_t slot = 0;
                ASSERT_EQ(AppendKey(keys, key, &slot), S_OK);
                ASSERT_EQ(index.Add(hash, slot), S_OK);
                model[key] = slot;
            }
        }
        for (const auto& [key, slot] : model) ASSERT_EQ(index.Find(key), std::optional<uint32_t>(slot));
    }
}

// The hash key is drawn per process: the same key hashes alike within a process and
// differently in another one, so no text prepared in advance can make keys collide.
// The test runs itself twice as a child that only prints its hash of one key.
TEST(KeyIndex, HashesDifferFromProcessToProcess) {
    VariantStore keys;
    KeyIndex index(keys);
    const uint32_t hash = index.Hash(L"collide");
    ASSERT_EQ(index.Hash(L"COLLIDE"), hash);  // folded alike
    if (std::getenv("KESTRINE_HASH_CHILD")) {
        std::printf("hash=%08x\n", static_cast<unsigned>(hash));
        return;
    }
    char self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
    const std::string command =
        std::string("\"") + self + "\" --gtest_filter=KeyIndex.HashesDifferFromProcessToProcess";
    std::set<std::string> seen;
    _putenv("KESTRINE_HASH_CHILD=1");
    for (int run = 0; run < 2; ++run) {
        FILE* child = _popen(command.c_str(), "r");
        ASSERT_NE(child, nullptr);
        char line[256];
        std::string found;
        while (std::fgets(line, sizeof line, child))
            if (std::strncmp(line, "hash=", 5) == 0) found = line;
        _pclose(child);
        ASSERT_FALSE(found.empty()) << "the child printed no hash";
        seen.insert(found);
    }
    _putenv("KESTRINE_HASH_CHILD=");
    EXPECT_EQ(seen.size(), 2u) << "two processes hashed a key alike";
}

TEST(KeyIndex, FoldsOnlyAsciiLetters) {
    VariantStore keys;
    KeyIndex index(keys);
    uint32_t slot = 0;
    for (const wchar_t* key : {L"Color", L"stra\u00dfe", L"\u00e4x"}) {
        ASSERT_EQ(AppendKey(keys, key, &slot), S_OK);
        ASSERT_EQ(index.Add(index.Hash(key), slot), S_OK);
    }
    EXPECT_EQ(index.Find(L"cOLOR"), std::optional<uint32_t>(0));
    EXPECT_EQ(index.Find(L"STRA\u00dfE"), std::optional<uint32_t>(1));
    EXPECT_FALSE(index.Find(L"\u00c4X"));
    EXPECT_FALSE(index.Find(L"Colo"));
    EXPECT_FALSE(index.Find(L"Colorr"));
}

// SipHash-1-3 known answers in the manner of the reference test vectors: key bytes 00 to
// 0f, messages of the bytes 00, 01, ... n-1 (whole UTF-16 units, so n even). The values
// were worked out once from the algorithm's definition by a separate implementation (one
// compression round per word, three finalisation rounds; it reproduces SipHash-2-4's
// published vectors when given two and four).
TEST(KeyIndex, SipHash13KnownAnswers) {
    const uint64_t expected[] = {
    0xabac0158050fc4dcull,  // 0 bytes
    0x82cb9b024dc7d44dull,  // 2 bytes
    0xcf75576088d38328ull,  // 4 bytes
    0xc50d2b50c59f22a7ull,  // 6 bytes
    0x369095118d299a8eull,  // 8 bytes
    0x79de85ee92ff097full,  // 10 bytes
    0x78a384b157b4d9a2ull,  // 12 bytes
    0x605aa111c0f95d34ull,  // 14 bytes
    0xcc4fdd1a7d908b66ull,  // 16 bytes
    0x8ffc389cb473e63eull,  // 18 bytes
    0xc0dc2f46a6cce040ull,  // 20 bytes
    0x7ffe7b9ba320872eull,  // 22 bytes
    0xf464aeb267349c8cull,  // 24 bytes
    0x3a3e35e3ca9913a5ull,  // 26 bytes
    0xfb0bed02ef6cd00dull,  // 28 bytes
    0x540f11d643c5e663ull,  // 30 bytes
    0x81157b6c16a7b60dull,  // 32 bytes
    0x759f12781f2a753eull,  // 34 bytes
    0x2cf508d3ada26206ull,  // 36 bytes
    0xb3f47496ae3a36a1ull,  // 38 bytes
    0xc1d2363299e41531ull,  // 40 bytes
    0x65704ffec8138825ull,  // 42 bytes
    0xc2ca1cedfaf8876bull,  // 44 bytes
    0xa16e9c9368b1d623ull,  // 46 bytes
    0x9f3143f8df074c46ull,  // 48 bytes
    0x7eaf49d10a52098full,  // 50 bytes
    0xc44a30dda2f41f12ull,  // 52 bytes
    0x318fb34c73f0bce6ull,  // 54 bytes
    0xb4bcc0db243c6d75ull,  // 56 bytes
    0x8f035f4da67d8a08ull,  // 58 bytes
    0xf6f4e6bcf7a644eeull,  // 60 bytes
    0xc3b2f6154b6694e0ull,  // 62 bytes
    };
    const uint64_t k0 = 0x0706050403020100ull, k1 = 0x0f0e0d0c0b0a0908ull;
    for (size_t n = 0; n < 2 * (sizeof expected / sizeof expected[0]); n += 2) {
        std::wstring units;
        for (size_t i = 0; i < n; i += 2) units += static_cast<wchar_t>(i | ((i + 1) << 8));
        EXPECT_EQ(kestrine::SipHash13(k0, k1, units), expected[n / 2]) << n << " bytes";
    }
    // Folding hashes the upper-case letters.
    EXPECT_EQ(kestrine::SipHash13(k0, k1, L"Key-\u00e4", true), kestrine::SipHash13(k0, k1, L"KEY-\u00e4"));
    EXPECT_NE(kestrine::SipHash13(k0, k1, L"Key-\u00e4"), kestrine::SipHash13(k0, k1, L"KEY-\u00e4"));
}

}  // namespace
