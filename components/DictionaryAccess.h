// How the library's other classes use Dictionary objects as working collections:
// create one (empty or from text), find the one an argument holds, and read keys and
// items with plain strings.
#pragma once

#include "Kestrine.h"

#include <com/ComPtr.h>
#include <com/Variant.h>

#include <string>
#include <string_view>
#include <vector>

namespace kestrine {

// A new Dictionary with its defaults (the library's own creation, not through COM).
HRESULT NewDictionary(com::ComPtr<IDictionary>& dictionary);
// A new Dictionary loaded from its text form; `delimiter` empty keeps the default.
HRESULT DictionaryFromText(std::wstring_view text, com::ComPtr<IDictionary>& dictionary,
                           std::wstring_view delimiter = {});

// The Dictionary that a VARIANT holds (by value or by reference), or null.
com::ComPtr<IDictionary> DictionaryIn(const VARIANT& value);

bool Exists(IDictionary* dictionary, std::wstring_view key);
HRESULT ItemOf(IDictionary* dictionary, std::wstring_view key, com::Variant& item);
HRESULT PutItem(IDictionary* dictionary, std::wstring_view key, const VARIANT& item);
// The keys in order, as text.
HRESULT KeysOf(IDictionary* dictionary, std::vector<std::wstring>& keys);
// The entries in order: keys as text, items as stored.
HRESULT EntriesOf(IDictionary* dictionary, std::vector<std::pair<std::wstring, com::Variant>>& entries);

}  // namespace kestrine
