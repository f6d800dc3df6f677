/*
 * Finds the slot of a key by linear probing over (hash, slot) pairs, confirming each candidate
 * against the text in the key store. The stored hash lets Grow and Remove relocate entries without
 * reading any key. A probe ends at the first free entry, so the table stays at most half full and
 * Remove closes the gap it makes. Because the text is read through the store, a slot must keep its
 * key for as long as it is indexed.
 */
#include "KeyIndex.h"

#include <ntsecapi.h>

#include <new>

namespace kestrine {
namespace {

wchar_t Folded(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// The hash is keyed with a secret drawn once per process, so that nobody can prepare
// keys that all land in one probe run and make loading a dictionary quadratic.
struct HashKey {
    uint64_t k0;
    uint64_t k1;
};

HashKey DrawHashKey() {
    HashKey key{};
    // If the system generator fails, the key is mixed from the performance counter, process id, a
    // stack address and the tick count, so drawing one never fails.
    if (!RtlGenRandom(&key, sizeof key)) {
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        key.k0 = static_cast<uint64_t>(counter.QuadPart) ^ (uint64_t{GetCurrentProcessId()} << 32);
        key.k1 = reinterpret_cast<uintptr_t>(&key) ^ GetTickCount64();
    }
    return key;
}

const HashKey& ProcessHashKey() {
    // Initialised once even when threads race, and constant afterwards, so hashes stored in a
    // table stay valid.
    static const HashKey key = DrawHashKey();
    return key;
}

// bits must lie between 1 and 63, since shifting a 64-bit value by 64 is undefined.
uint64_t RotateLeft(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

// SipHash-1-3 over the key's UTF-16 units (four to a 64-bit word, low unit first).
class SipHash {
public:
    explicit SipHash(const HashKey& key)
        : v0_(key.k0 ^ 0x736f6d6570736575ull),
          v1_(key.k1 ^ 0x646f72616e646f6dull),
          v2_(key.k0 ^ 0x6c7967656e657261ull),
          v3_(key.k1 ^ 0x7465646279746573ull) {}

    void Word(uint64_t m) {
        v3_ ^= m;
        Round();
        v0_ ^= m;
    }
    uint64_t Finish(uint64_t tail) {
        Word(tail);
        v2_ ^= 0xff;
        Round();
        Round();
        Round();
        return v0_ ^ v1_ ^ v2_ ^ v3_;
    }

private:
    void Round() {
        v0_ += v1_;
        v1_ = RotateLeft(v1_, 13) ^ v0_;
        v0_ = RotateLeft(v0_, 32);
        v2_ += v3_;
        v3_ = RotateLeft(v3_, 16) ^ v2_;
        v0_ += v3_;
        v3_ = RotateLeft(v3_, 21) ^ v0_;
        v2_ += v1_;
        v1_ = RotateLeft(v1_, 17) ^ v2_;
        v2_ = RotateLeft(v2_, 32);
    }

    uint64_t v0_, v1_, v2_, v3_;
};

}  // namespace

uint64_t SipHash13(uint64_t k0, uint64_t k1, std::wstring_view units, bool fold) {
    SipHash hash(HashKey{k0, k1});
    uint64_t word = 0;
    size_t i = 0;
    for (wchar_t c : units) {
        const uint64_t unit = static_cast<uint16_t>(fold ? Folded(c) : c);
        word |= unit << (16 * (i % 4));
        if (++i % 4 == 0) {
            hash.Word(word);
            word = 0;
        }
    }
    // The last 0 to 3 units fill at most 48 bits, which leaves the top byte for the length in
    // bytes, modulo 256. For "ab" the final word is 0x0400000000620061.
    return hash.Finish(word | (static_cast<uint64_t>(units.size() * 2) << 56));
}

uint32_t KeyIndex::Hash(std::wstring_view key) const {
    const HashKey& secret = ProcessHashKey();
    // Folds exactly when SameKey does: keys that compare equal must hash equal, or Find would miss
    // them.
    const uint64_t full = SipHash13(secret.k0, secret.k1, key, !caseSensitive_);
    return static_cast<uint32_t>(full ^ (full >> 32));
}

bool KeyIndex::SameKey(std::wstring_view a, std::wstring_view b) const {
    if (a.size() != b.size()) return false;
    if (caseSensitive_) return a == b;
    for (size_t i = 0; i < a.size(); ++i)
        if (Folded(a[i]) != Folded(b[i])) return false;
    return true;
}

std::wstring_view KeyIndex::KeyAt(uint32_t slot) const {
    const BSTR key = keys_.Slot(slot).bstrVal;
    return key ? std::wstring_view(key, SysStringLen(key)) : std::wstring_view();
}

std::optional<uint32_t> KeyIndex::Find(std::wstring_view key, uint32_t hash) const {
    if (table_.empty()) return std::nullopt;
    const size_t mask = table_.size() - 1;
    // Ends because at least half the entries are free. With 8 entries, hash 15 starts at entry 7
    // and goes on to entry 0.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Entry& entry = table_[i];
        if (entry.slot == kFree) return std::nullopt;
        if (entry.hash == hash && SameKey(KeyAt(entry.slot), key)) return entry.slot;
    }
}

HRESULT KeyIndex::Add(uint32_t hash, uint32_t slot) {
    // With 4 entries, the third key makes 3 * 2 > 4 and the table doubles first. The first key of
    // all also comes through here, as the table starts empty.
    if ((used_ + 1) * 2 > table_.size()) {
        const HRESULT hr = Grow();
        if (FAILED(hr)) return hr;
    }
    Place({hash, slot});
    ++used_;
    return S_OK;
}

void KeyIndex::Place(Entry entry) {
    const size_t mask = table_.size() - 1;
    size_t i = entry.hash & mask;
    while (table_[i].slot != kFree) i = (i + 1) & mask;
    table_[i] = entry;
}

HRESULT KeyIndex::Grow() {
    std::vector<Entry> old;
    try {
        // The new table is built aside and swapped in only once allocated, so a failure changes
        // nothing. The old entries are then placed again, because the wider mask gives them other
        // home positions.
        old.assign(table_.size() < kMinimumTable ? kMinimumTable : table_.size() * 2, Entry{0, kFree});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    old.swap(table_);
    for (const Entry& entry : old)
        if (entry.slot != kFree) Place(entry);
    return S_OK;
}

void KeyIndex::Remove(uint32_t hash, uint32_t slot) {
    if (table_.empty()) return;
    const size_t mask = table_.size() - 1;
    size_t hole = hash & mask;
    // The slot alone identifies the entry; the hash only says where its probe run starts.
    while (table_[hole].slot != slot) {
        if (table_[hole].slot == kFree) return;
        hole = (hole + 1) & mask;
    }
    // Backward-shift deletion: later entries of the probe run move into the hole when
    // their home position does not lie between the hole and themselves.
    for (size_t next = (hole + 1) & mask; table_[next].slot != kFree; next = (next + 1) & mask) {
        const size_t home = table_[next].hash & mask;
        // The second form serves a run that wraps around. With 8 entries, hole 6 and next 1, homes
        // 7, 0 and 1 stay, while home 6 moves into the hole, as a probe from there would otherwise
        // stop at it.
        const bool staysPut = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (staysPut) continue;
        table_[hole] = table_[next];
        hole = next;
    }
    table_[hole].slot = kFree;
    --used_;
}

void KeyIndex::Clear() {
    for (Entry& entry : table_) entry.slot = kFree;
    used_ = 0;
}

HRESULT KeyIndex::Rebuild() {
    Clear();
    HRESULT hr = S_OK;
    keys_.ForEach([&](uint32_t slot, const VARIANT&) {
        // After a first failure the remaining keys are skipped, so the index is then incomplete
        // and the error says so.
        if (SUCCEEDED(hr)) hr = Add(Hash(KeyAt(slot)), slot);
    });
    return hr;
}

}  // namespace kestrine
