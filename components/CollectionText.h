// The delimited text forms of Dictionary and List: writers over a snapshot of a
// collection's entries, and parsers that load text through the target's own members.
//
// Dictionary: key=value followed by the whole delimiter for every entry, a nested
// Dictionary between "{" and "}", a nested List between "[" and "]". List: each item
// followed by the whole delimiter; every character of the delimiter separates items.
// Nothing is escaped.
#pragma once

#include "Kestrine.h"

#include <com/Variant.h>
#include <com/VariantEnumerator.h>

#include <string>
#include <string_view>
#include <vector>

namespace kestrine {

struct TextEntry {
    com::Variant key;
    com::Variant item;
};

// Both writers answer a null string when nothing was written, and leave out entries
// whose key or item has no string value.
HRESULT WriteDictionaryText(const std::vector<TextEntry>& entries, std::wstring_view delimiter, BSTR* out);
HRESULT WriteListText(const com::VariantSnapshot& items, std::wstring_view delimiter, BSTR* out);

// Merge the text into the target (nothing is cleared first) with Item put and Add; the
// first failing step ends the load with its HRESULT, and what was stored before stays.
HRESULT LoadDictionaryText(IDictionary* target, std::wstring_view text, std::wstring_view delimiter);
HRESULT LoadListText(IList* target, std::wstring_view text, std::wstring_view delimiter);

// The steps of the dictionary parser on ANSI text, for tables of cases.
namespace text {

// The items of a dictionary text, split at `delimiter` wherever no brace or bracket
// opened right after "=" is still open; outer white space is trimmed, white space
// after each delimiter too, and empty items are dropped.
std::vector<std::string_view> SplitDictionaryItems(std::string_view text, char delimiter);
// The same without any delimiter: the trimmed text as one item.
std::vector<std::string_view> SplitDictionaryItems(std::string_view text);

struct KeyValue {
    std::string_view key;
    std::string_view value;
};
// Key and value at the first "="; an item without one is both key and value.
KeyValue SplitKeyValue(std::string_view item);

// The tokens of a list text: split at any character of `delimiters`, leading spaces
// removed, empty tokens dropped.
std::vector<std::wstring_view> SplitListTokens(std::wstring_view text, std::wstring_view delimiters);

}  // namespace text
}  // namespace kestrine
