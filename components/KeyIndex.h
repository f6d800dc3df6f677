// The key index of a Dictionary: from a key, folded or not, to the slot its entry
// occupies in the dictionary's lists. An open-addressing table of (hash, slot) pairs;
// the keys themselves stay in the dictionary's keys store and are read from there, so an
// entry costs eight bytes and no allocation, and a lookup folds without copying.
#pragma once

#include "VariantStore.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrine {

// SipHash-1-3 under the 128-bit key (k0, k1) of the units' bytes, each unit as two bytes,
// low byte first; with `fold` the ASCII letters a to z count as upper case.
uint64_t SipHash13(uint64_t k0, uint64_t k1, std::wstring_view units, bool fold = false);

class KeyIndex {
public:
    // `keys` holds each indexed key (VT_BSTR) at its slot.
    explicit KeyIndex(const VariantStore& keys) : keys_(keys) {}

    // Whether keys match by exact code units, or with the ASCII letters a to z folded.
    // Changed only while the index is empty.
    void SetCaseSensitive(bool caseSensitive) { caseSensitive_ = caseSensitive; }

    uint32_t Hash(std::wstring_view key) const;
    std::optional<uint32_t> Find(std::wstring_view key, uint32_t hash) const;
    std::optional<uint32_t> Find(std::wstring_view key) const { return Find(key, Hash(key)); }
    // Indexes a key that is not indexed yet; E_OUTOFMEMORY leaves the index unchanged.
    HRESULT Add(uint32_t hash, uint32_t slot);
    // Drops the entry of a slot whose key had this hash.
    void Remove(uint32_t hash, uint32_t slot);
    void Clear();
    // Indexes every key of the store anew, after its slots were renumbered.
    HRESULT Rebuild();

private:
    struct Entry {
        uint32_t hash;
        uint32_t slot;  // kFree when the entry is unused
    };
    static constexpr uint32_t kFree = 0xFFFFFFFFu;
    // Room for two keys at first: most dictionaries of a text form are nested and small.
    static constexpr size_t kMinimumTable = 4;

    bool SameKey(std::wstring_view a, std::wstring_view b) const;
    std::wstring_view KeyAt(uint32_t slot) const;
    HRESULT Grow();
    void Place(Entry entry);

    const VariantStore& keys_;
    bool caseSensitive_ = false;
    std::vector<Entry> table_;  // size a power of two, at most half full
    size_t used_ = 0;
};

}  // namespace kestrine
