#include "CollectionText.h"

#include "ByteText.h"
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

IDispatch* ObjectIn(const VARIANT& value) {
    if (value.vt == VT_DISPATCH) return value.pdispVal;
    if (value.vt == (VT_DISPATCH | VT_BYREF) && value.ppdispVal) return *value.ppdispVal;
    return nullptr;
}

HRESULT Finish(const std::wstring& written, bool any, BSTR* out) {
    if (!any) return S_OK;
    *out = SysAllocStringLen(written.data(), static_cast<UINT>(written.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The text of a nested collection with its marks, when the item is one.
HRESULT NestedText(IDispatch* object, std::wstring& text, bool* nested) {
    *nested = false;
    com::Bstr inner;
    HRESULT hr = S_OK;
    wchar_t open = 0;
    wchar_t close = 0;
    if (auto list = com::ComPtr<IDispatch>(object).As<IList>()) {
        hr = list->get_AsString(inner.Put());
        open = L'[';
        close = L']';
    } else if (auto dictionary = com::ComPtr<IDispatch>(object).As<IDictionary>()) {
        hr = dictionary->get_AsString(inner.Put());
        open = L'{';
        close = L'}';
    } else {
        return S_OK;
    }
    if (FAILED(hr)) return hr;
    *nested = true;
    text.assign(1, open).append(inner.View()).push_back(close);
    return S_OK;
}

bool Enclosed(std::wstring_view value, wchar_t open, wchar_t close) {
    return value.size() >= 2 && value.front() == open && value.back() == close;
}

template <class Collection>
HRESULT NestedValue(std::wstring_view inner, VARIANT& value) {
    com::ComPtr<Collection> nested;
    HRESULT hr = com::CreateObject(nested);
    if (FAILED(hr)) return hr;
    com::Bstr text(inner);
    hr = nested->put_AsString(text.Get());
    if (FAILED(hr)) return hr;
    value.vt = VT_DISPATCH;
    value.pdispVal = nested.Detach();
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
            if (FAILED(hr)) return hr;
        }
        const size_t entryStart = written.size();
        bool converted = AppendText(written, entry.key);
        if (converted) {
            written.push_back(L'=');
            if (nested)
                written.append(nestedText);
            else
                converted = AppendText(written, entry.item);
        }
        if (level.TooDeep()) return kNestingTooDeep;
        if (!converted) {  // an entry without a string value is left out
            written.resize(entryStart);
            continue;
        }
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
        const bool converted = AppendText(written, item);
        if (level.TooDeep()) return kNestingTooDeep;
        if (!converted) continue;
        written.append(delimiter);
        any = true;
    }
    return Finish(written, any, out);
}

HRESULT LoadDictionaryText(IDictionary* target, std::wstring_view text, std::wstring_view delimiter) {
    if (text.empty()) return S_OK;
    NestingLevel level;
    if (level.TooDeep()) return kNestingTooDeep;
    const std::wstring normalized = text::ThroughAnsi(text);
    for (std::wstring_view item : text::SplitDictionaryItems(normalized, text::SplitCharacter(delimiter))) {
        const text::KeyValue parts = text::SplitKeyValue(item);
        const com::Bstr key(parts.key);
        const std::wstring_view value = parts.value;
        com::Variant stored;
        HRESULT hr = S_OK;
        if (Enclosed(value, L'{', L'}')) {
            hr = NestedValue<Dictionary>(value.substr(1, value.size() - 2), stored);
        } else if (Enclosed(value, L'[', L']')) {
            hr = NestedValue<List>(value.substr(1, value.size() - 2), stored);
        } else {
            stored = com::Variant::FromString(value);
            if (!stored.bstrVal) hr = E_OUTOFMEMORY;
        }
        if (key.IsNull()) hr = E_OUTOFMEMORY;
        if (SUCCEEDED(hr)) hr = target->put_Item(key.Get(), stored);
        if (level.TooDeep()) return kNestingTooDeep;
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT LoadListText(IList* target, std::wstring_view text, std::wstring_view delimiter) {
    HRESULT hr = S_OK;
    for (std::wstring_view token : text::SplitListTokens(text, delimiter)) {
        com::Variant item = com::Variant::FromString(token);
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
    if (text.empty() || text.size() > INT_MAX / 4) return std::wstring(text);
    // The library's one conversion for data text: no look-alike (a best-fit mapping
    // could turn a full-width semicolon into a delimiter), the default character instead.
    return win::ToWide(ToAnsiBytes(text));
}

std::wstring_view SplitCharacter(std::wstring_view delimiter) {
    if (delimiter.empty()) return {};
    const size_t units = delimiter.size() > 1 && IsHighSurrogate(delimiter[0]) && IsLowSurrogate(delimiter[1]) ? 2 : 1;
    const std::wstring_view first = delimiter.substr(0, units);
    return ThroughAnsi(first) == first ? first : std::wstring_view();
}

std::vector<std::wstring_view> SplitDictionaryItems(std::wstring_view text, std::wstring_view separator) {
    std::vector<std::wstring_view> items;
    text = Trim(text);
    while (!text.empty()) {
        size_t split = std::wstring_view::npos;
        int braces = 0;
        int brackets = 0;
        wchar_t previous = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const wchar_t c = text[i];
            if (!separator.empty() && braces == 0 && brackets == 0 && text.compare(i, separator.size(), separator) == 0) {
                split = i;
                break;
            }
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
        if (split == std::wstring_view::npos) {
            items.push_back(text);
            break;
        }
        if (split > 0) items.push_back(text.substr(0, split));
        text = TrimLeading(text.substr(split + separator.size()));
    }
    return items;
}

KeyValue SplitKeyValue(std::wstring_view item) {
    const size_t equals = item.find(L'=');
    if (equals == std::wstring_view::npos) return {item, item};
    return {item.substr(0, equals), item.substr(equals + 1)};
}

std::vector<std::wstring_view> SplitListTokens(std::wstring_view text, std::wstring_view delimiters) {
    std::vector<std::wstring_view> tokens;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = delimiters.empty() ? std::wstring_view::npos : text.find_first_of(delimiters, start);
        if (end == std::wstring_view::npos) end = text.size();
        std::wstring_view token = text.substr(start, end - start);
        const size_t first = token.find_first_not_of(L' ');
        if (first != std::wstring_view::npos) tokens.push_back(token.substr(first));
        start = end + 1;
    }
    return tokens;
}

}  // namespace text
}  // namespace kestrine
