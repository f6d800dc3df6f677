/*
 * Turns collections into delimited text and back. The writers walk a snapshot and ask nested
 * collections for their own text, so nesting recurses through get_AsString. The dictionary loader
 * cuts text into items and items into key and value, builds nested collections from substrings,
 * and stores through put_Item and Add. Each recursive step holds a NestingLevel, which ends the
 * work with kNestingTooDeep. Conversion through the ANSI code page happens once, in
 * LoadDictionaryText, before the recursion starts.
 */
#include "CollectionText.h"

#include "ByteText.h"
#include "CollectionProperties.h"
#include "Dictionary.h"
#include "List.h"
#include "Nesting.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <win/Text.h>

#include <climits>

namespace kestrine {
namespace {

// Appends the standard string conversion of a value; false (and nothing appended) when
// it has none. Strings, the common case, are appended without a conversion.
bool AppendText(std::wstring& out, const VARIANT& value) {
    if (value.vt == VT_BSTR) {
        out.append(com::View(value.bstrVal));
        return true;
    }
    com::Variant converted;
    if (FAILED(converted.ChangeToString(value))) return false;
    out.append(com::View(converted.bstrVal));
    return true;
}

// The pointer is borrowed: no reference is added, so it is good only while the variant holds the
// object. A null object gives null and is then handled as a plain value.
IDispatch* ObjectIn(const VARIANT& value) {
    if (value.vt == VT_DISPATCH) return value.pdispVal;
    if (value.vt == (VT_DISPATCH | VT_BYREF) && value.ppdispVal) return *value.ppdispVal;
    return nullptr;
}

// With `any` false, `*out` keeps the null that both writers set at their start.
HRESULT Finish(const std::wstring& written, bool any, BSTR* out) {
    if (!any) return S_OK;
    *out = SysAllocStringLen(written.data(), static_cast<UINT>(written.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The text form of a collection, with the marks that enclose it as a nested value; no
// marks when the object is neither a list nor a dictionary.
HRESULT CollectionText(IDispatch* object, com::Bstr& text, wchar_t* open = nullptr, wchar_t* close = nullptr) {
    // The kind is decided by interface, and IList is asked first, so an object that answers to
    // both is written as a list.
    if (auto list = com::ComPtr<IDispatch>(object).As<IList>()) {
        if (open) *open = L'[', *close = L']';
        return list->get_AsString(text.Put());
    }
    if (auto dictionary = com::ComPtr<IDispatch>(object).As<IDictionary>()) {
        if (open) *open = L'{', *close = L'}';
        return dictionary->get_AsString(text.Put());
    }
    return S_OK;
}

// The text of a nested collection with its marks, when the item is one.
HRESULT NestedText(IDispatch* object, std::wstring& text, bool* nested) {
    com::Bstr inner;
    wchar_t open = 0;
    wchar_t close = 0;
    // `open` stays 0 for an object of neither kind. The call then succeeds with `*nested` false,
    // and the writer falls back on the object's string conversion.
    const HRESULT hr = CollectionText(object, inner, &open, &close);
    *nested = SUCCEEDED(hr) && open;
    // assign replaces what the previous entry left, so the writer can reuse one buffer for the
    // whole loop.
    if (*nested) text.assign(1, open).append(inner.View()).push_back(close);
    return hr;
}

// The size test comes first because front and back need a non-empty view. "{}" qualifies, with
// empty inner text.
bool Enclosed(std::wstring_view value, wchar_t open, wchar_t close) {
    return value.size() >= 2 && value.front() == open && value.back() == close;
}

bool IsNested(std::wstring_view value) { return Enclosed(value, L'{', L'}') || Enclosed(value, L'[', L']'); }

// ASCII reads the same in every ANSI code page: such text needs no round trip through it.
bool IsAscii(std::wstring_view text) {
    for (const wchar_t c : text)
        if (c > 0x7F) return false;
    return true;
}

// Declared ahead because the calls form a circle: LoadItems, ValueOf, NestedValue, LoadNew and
// back to LoadItems.
HRESULT LoadItems(IDictionary* target, std::wstring_view text, std::wstring_view separator);

// A new collection has the default delimiter, which is its own split character.
HRESULT LoadNew(Dictionary& nested, std::wstring_view text) { return LoadItems(&nested, text, kDefaultDelimiter); }
// A list's tokens are stored as strings, bracketed ones included, so a nested list ends the
// recursion.
HRESULT LoadNew(List& nested, std::wstring_view text) { return LoadListText(&nested, text, kDefaultDelimiter); }

// `value` must hold nothing that needs freeing, since its fields are overwritten without a clear.
// They are set only after the load succeeded; on failure the partly filled collection is dropped
// and `value` is unchanged.
template <class Collection>
HRESULT NestedValue(std::wstring_view inner, VARIANT& value) {
    com::ComPtr<Collection> nested;
    HRESULT hr = com::CreateObject(nested);
    if (FAILED(hr)) return hr;
    hr = LoadNew(*nested.Get(), inner);
    if (FAILED(hr)) return hr;
    value.vt = VT_DISPATCH;
    value.pdispVal = com::DetachExposed(nested);
    return S_OK;
}

// The item that a value text stands for: a nested collection, or the text itself.
HRESULT ValueOf(std::wstring_view value, com::Variant& stored) {
    // "{a=1}" becomes a Dictionary loaded from "a=1", while "{a=1]" stays a string because the
    // marks must be of one kind.
    if (Enclosed(value, L'{', L'}')) return NestedValue<Dictionary>(value.substr(1, value.size() - 2), stored);
    if (Enclosed(value, L'[', L']')) return NestedValue<List>(value.substr(1, value.size() - 2), stored);
    stored = com::Variant::FromString(value);
    return stored.bstrVal ? S_OK : E_OUTOFMEMORY;
}

// What Item put with an empty key does with the item a value stands for: merges its
// string value as dictionary text. A nested collection's string value is its text form.
HRESULT MergeKeyless(IDictionary* target, std::wstring_view value, std::wstring_view separator) {
    // Plain text is parsed again as items, so "=x" stores x under the key x. For "={a=1;b=2}" a
    // dictionary is built first, and its text form, without the outer braces, is split by the
    // target's separator; with ";" both a and b land in the target.
    if (!IsNested(value)) return LoadItems(target, value, separator);
    com::Variant nested;
    HRESULT hr = ValueOf(value, nested);
    com::Bstr text;
    if (SUCCEEDED(hr)) hr = CollectionText(nested.pdispVal, text);
    if (FAILED(hr)) return hr;
    return LoadItems(target, text.View(), separator);
}

// Loads text that has been through the ANSI code page; nested collections and keyless
// items are loaded from views of it.
HRESULT LoadItems(IDictionary* target, std::wstring_view text, std::wstring_view separator) {
    // Answered before a level is taken, so empty text cannot fail for its depth.
    if (text.empty()) return S_OK;
    NestingLevel level;
    if (level.TooDeep()) return kNestingTooDeep;
    text::DictionaryItems items(text, separator);
    for (std::wstring_view item; items.Next(item);) {
        const text::KeyValue parts = text::SplitKeyValue(item);
        HRESULT hr = S_OK;
        if (parts.key.empty()) {
            hr = MergeKeyless(target, parts.value, separator);
        } else {
            com::Variant stored;
            hr = ValueOf(parts.value, stored);
            // The key is a view into the middle of the text, so put_Item needs a BSTR copy of it.
            const com::Bstr key(parts.key);
            if (SUCCEEDED(hr) && key.IsNull()) hr = E_OUTOFMEMORY;
            if (SUCCEEDED(hr)) hr = target->put_Item(key.Get(), stored);
        }
        // Asked before `hr` is looked at, so that too deep a nesting is answered as such, whatever
        // HRESULT the nested work gave.
        if (level.TooDeep()) return kNestingTooDeep;
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

}  // namespace

HRESULT WriteDictionaryText(const std::vector<TextEntry>& entries, std::wstring_view delimiter, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    NestingLevel level;
    if (level.TooDeep()) return kNestingTooDeep;
    std::wstring written;
    std::wstring nestedText;
    bool any = false;
    for (const TextEntry& entry : entries) {
        bool nested = false;
        if (IDispatch* object = ObjectIn(entry.item)) {
            const HRESULT hr = NestedText(object, nestedText, &nested);
            if (level.TooDeep()) return kNestingTooDeep;
            // A nested collection that fails to give its text fails the whole write, whereas an
            // item without a string form only loses its own entry.
            if (FAILED(hr)) return hr;
        }
        // Remembered because the key and "=" are written before it is known whether the item
        // converts; the resize below takes them back.
        const size_t entryStart = written.size();
        bool converted = AppendText(written, entry.key);
        if (converted) {
            written.push_back(L'=');
            if (nested)
                written.append(nestedText);
            else
                converted = AppendText(written, entry.item);
        }
        // Must precede the test of `converted`: a conversion that failed for its depth would
        // otherwise just drop the entry.
        if (level.TooDeep()) return kNestingTooDeep;
        if (!converted) {  // an entry without a string value is left out
            written.resize(entryStart);
            continue;
        }
        // Items 1 and 2 under keys a and b with the delimiter "--" give "a=1--b=2--".
        written.append(delimiter);
        any = true;
    }
    return Finish(written, any, out);
}

HRESULT WriteListText(const com::VariantSnapshot& items, std::wstring_view delimiter, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    NestingLevel level;
    if (level.TooDeep()) return kNestingTooDeep;
    std::wstring written;
    bool any = false;
    for (const com::Variant& item : items) {
        // Nested collections get no marks here; they are written by their plain string conversion.
        // AppendText adds nothing when it fails, so there is nothing to cut back.
        const bool converted = AppendText(written, item);
        if (level.TooDeep()) return kNestingTooDeep;
        if (!converted) continue;
        written.append(delimiter);
        any = true;
    }
    return Finish(written, any, out);
}

HRESULT LoadDictionaryText(IDictionary* target, std::wstring_view text, std::wstring_view delimiter) {
    // Declared at function scope because `text`, and the views that the parser takes of it, point
    // into this string until LoadItems returns.
    std::wstring converted;
    if (!IsAscii(text)) {
        converted = text::ThroughAnsi(text);
        text = converted;
    }
    return LoadItems(target, text, text::SplitCharacter(delimiter));
}

HRESULT LoadListText(IList* target, std::wstring_view text, std::wstring_view delimiter) {
    HRESULT hr = S_OK;
    text::ListTokens tokens(text, delimiter);
    for (std::wstring_view token; tokens.Next(token);) {
        com::Variant item = com::Variant::FromString(token);
        if (!item.bstrVal) return E_OUTOFMEMORY;
        LONG position = 0;
        hr = target->Add(item, &position);
        if (FAILED(hr)) return hr;
    }
    return hr;
}

namespace text {
namespace {

constexpr std::wstring_view kAsciiWhiteSpace = L" \t\n\v\f\r";

std::wstring_view TrimLeading(std::wstring_view s) {
    const size_t first = s.find_first_not_of(kAsciiWhiteSpace);
    // npos means only white space, or nothing, was there; substr would throw for that position.
    return first == std::wstring_view::npos ? std::wstring_view() : s.substr(first);
}

std::wstring_view Trim(std::wstring_view s) {
    s = TrimLeading(s);
    const size_t last = s.find_last_not_of(kAsciiWhiteSpace);
    return last == std::wstring_view::npos ? std::wstring_view() : s.substr(0, last + 1);
}

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::wstring ThroughAnsi(std::wstring_view text) {
    // The bound leaves room for four bytes per unit within an int. Longer text comes back
    // unconverted, as does empty text.
    if (text.empty() || text.size() > INT_MAX / 4) return std::wstring(text);
    // The library's one conversion for data text: no look-alike (a best-fit mapping
    // could turn a full-width semicolon into a delimiter), the default character instead.
    return win::ToWide(ToAnsiBytes(text));
}

std::wstring_view SplitCharacter(std::wstring_view delimiter) {
    if (delimiter.empty()) return {};
    // Both halves of a surrogate pair are kept together; a high surrogate without its partner
    // counts as one unit. The result is a view of `delimiter`, which must outlive it.
    const size_t units = delimiter.size() > 1 && IsHighSurrogate(delimiter[0]) && IsLowSurrogate(delimiter[1]) ? 2 : 1;
    const std::wstring_view first = delimiter.substr(0, units);
    // A character altered by the round trip could not be found in converted text. Answering none
    // makes DictionaryItems yield the whole text as one item.
    return ThroughAnsi(first) == first ? first : std::wstring_view();
}

DictionaryItems::DictionaryItems(std::wstring_view text, std::wstring_view separator)
    : rest_(Trim(text)), separator_(separator) {}

// Scans for the first separator outside all braces and brackets. In "a={b=1;c=2};d=3" the ";" at
// index 6 is passed over because one brace is open, and the one at index 11 splits, leaving "d=3"
// for the next call.
bool DictionaryItems::Next(std::wstring_view& item) {
    while (!rest_.empty()) {
        size_t split = std::wstring_view::npos;
        int braces = 0;
        int brackets = 0;
        wchar_t previous = 0;
        for (size_t i = 0; i < rest_.size(); ++i) {
            const wchar_t c = rest_[i];
            if (!separator_.empty() && braces == 0 && brackets == 0 &&
                rest_.compare(i, separator_.size(), separator_) == 0) {
                split = i;
                break;
            }
            // `previous` makes "{" count only right after "="; elsewhere it is plain text. Any "}"
            // closes a level while one is open, and braces and brackets are counted apart.
            if (c == L'{' && previous == L'=')
                ++braces;
            else if (c == L'}' && braces > 0)
                --braces;
            else if (c == L'[' && previous == L'=')
                ++brackets;
            else if (c == L']' && brackets > 0)
                --brackets;
            previous = c;
        }
        // An opening mark that is never closed also leads here, so everything after it belongs to
        // this last item.
        if (split == std::wstring_view::npos) {
            item = rest_;
            rest_ = {};
            return true;
        }
        item = rest_.substr(0, split);
        // Only the space after the separator goes: "a=1 ; b=2" yields "a=1 " and then "b=2". Each
        // pass removes at least the separator, so the loop ends.
        rest_ = TrimLeading(rest_.substr(split + separator_.size()));
        if (!item.empty()) return true;
    }
    return false;
}

// "a=b=c" gives the key a and the value "b=c"; "=x" gives an empty key, which LoadItems treats as
// a merge.
KeyValue SplitKeyValue(std::wstring_view item) {
    const size_t equals = item.find(L'=');
    if (equals == std::wstring_view::npos) return {item, item};
    return {item.substr(0, equals), item.substr(equals + 1)};
}

ListTokens::ListTokens(std::wstring_view text, std::wstring_view delimiters) : text_(text), delimiters_(delimiters) {}

bool ListTokens::Next(std::wstring_view& token) {
    // `start_` may equal the size, which stands for the empty piece after a final delimiter. For
    // "a; b;" it goes 0, 2, 5 and then 6, past the size of 5, so later calls keep answering false.
    while (start_ <= text_.size()) {
        size_t end = delimiters_.empty() ? std::wstring_view::npos : text_.find_first_of(delimiters_, start_);
        if (end == std::wstring_view::npos) end = text_.size();
        const std::wstring_view piece = text_.substr(start_, end - start_);
        start_ = end + 1;
        // Only spaces are stripped, and only in front: tabs and trailing spaces stay in the token.
        const size_t first = piece.find_first_not_of(L' ');
        if (first != std::wstring_view::npos) {
            token = piece.substr(first);
            return true;
        }
    }
    return false;
}

}  // namespace text
}  // namespace kestrine
