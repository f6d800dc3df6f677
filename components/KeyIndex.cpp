#include "KeyIndex.h"

#include <new>

namespace kestrine {
namespace {

wchar_t Folded(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

}  // namespace

uint32_t KeyIndex::Hash(std::wstring_view key) const {
    uint32_t hash = 2166136261u;  // FNV-1a over the UTF-16 code units
    for (wchar_t c : key) {
        hash ^= static_cast<uint32_t>(caseSensitive_ ? c : Folded(c));
        hash *= 16777619u;
    }
    return hash;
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
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Entry& entry = table_[i];
        if (entry.slot == kFree) return std::nullopt;
        if (entry.hash == hash && SameKey(KeyAt(entry.slot), key)) return entry.slot;
    }
}

HRESULT KeyIndex::Add(uint32_t hash, uint32_t slot) {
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
        old.assign(table_.size() < 16 ? 16 : table_.size() * 2, Entry{0, kFree});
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
    while (table_[hole].slot != slot) {
        if (table_[hole].slot == kFree) return;
        hole = (hole + 1) & mask;
    }
    // Backward-shift deletion: later entries of the probe run move into the hole when
    // their home position does not lie between the hole and themselves.
    for (size_t next = (hole + 1) & mask; table_[next].slot != kFree; next = (next + 1) & mask) {
        const size_t home = table_[next].hash & mask;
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
        if (SUCCEEDED(hr)) hr = Add(Hash(KeyAt(slot)), slot);
    });
    return hr;
}

}  // namespace kestrine
