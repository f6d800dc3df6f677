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
// Nested collections are loaded from views of the one text: no level copies it.
HRESULT LoadDictionaryText(IDictionary* target, std::wstring_view text, std::wstring_view delimiter);
HRESULT LoadListText(IList* target, std::wstring_view text, std::wstring_view delimiter);

// The steps of the dictionary parser, for tables of cases.
namespace text {

// The text as the ANSI code page carries it: characters that the code page cannot
// represent come back as its default character.
std::wstring ThroughAnsi(std::wstring_view text);
// The character of a delimiter that splits dictionary text: its first character (one
// UTF-16 unit or a surrogate pair), or none when the code page cannot carry it.
std::wstring_view SplitCharacter(std::wstring_view delimiter);

// The items of a dictionary text, one at a time, as views of it: split at `separator`
// (none when empty) wherever no brace or bracket opened right after "=" is still open;
// outer white space is trimmed, white space after each separator too, and empty items
// are dropped. The text is walked by UTF-16 units, so the trail byte of a double-byte
// character, or a byte of a UTF-8 sequence, never counts as a delimiter or a bracket.
class DictionaryItems {
public:
    DictionaryItems(std::wstring_view text, std::wstring_view separator);
    // The next item; false when there is none left.
    bool Next(std::wstring_view& item);

private:
    std::wstring_view rest_;
    std::wstring_view separator_;
};

struct KeyValue {
    std::wstring_view key;
    std::wstring_view value;
};
// Key and value at the first "="; an item without one is both key and value.
KeyValue SplitKeyValue(std::wstring_view item);

// The tokens of a list text, one at a time, as views of it: split at any character of
// `delimiters`, leading spaces removed, empty tokens dropped.
class ListTokens {
public:
    ListTokens(std::wstring_view text, std::wstring_view delimiters);
    // The next token; false when there is none left.
    bool Next(std::wstring_view& token);

private:
    std::wstring_view text_;
    std::wstring_view delimiters_;
    size_t start_ = 0;
};

}  // namespace text
}  // namespace kestrine
