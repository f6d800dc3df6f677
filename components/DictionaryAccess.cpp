/*
 * Wraps the dictionary interface for callers that work with string views, making a temporary BSTR
 * for each key or text passed on. Dictionaries are made directly, and entries are read by walking
 * the key and item lists side by side.
 */
#include "DictionaryAccess.h"

#include "Arguments.h"
#include "Dictionary.h"
#include "FormatRules.h"

#include <com/Bstr.h>
#include <com/Object.h>

namespace kestrine {

// Overwrites the pointer in either case; after a failure it is null.
HRESULT NewDictionary(com::ComPtr<IDictionary>& dictionary) {
    com::ComPtr<Dictionary> created;
    const HRESULT hr = com::CreateObject(created);
    dictionary = com::ComPtr<IDictionary>(SUCCEEDED(hr) ? created->Exposed() : nullptr);
    return hr;
}

HRESULT DictionaryFromText(std::wstring_view text, com::ComPtr<IDictionary>& dictionary, std::wstring_view delimiter) {
    HRESULT hr = NewDictionary(dictionary);
    // The delimiter must be set before the text is loaded, because parsing uses it.
    if (SUCCEEDED(hr) && !delimiter.empty()) hr = dictionary->put_Delimiter(com::Bstr(delimiter).Get());
    if (SUCCEEDED(hr) && !text.empty()) hr = dictionary->put_AsString(com::Bstr(text).Get());
    // Callers get no half-loaded dictionary.
    if (FAILED(hr)) dictionary.Reset();
    return hr;
}

com::ComPtr<IDictionary> DictionaryIn(const VARIANT& value) { return ObjectAs<IDictionary>(value); }

// A failing lookup, such as one with an empty key, counts as absent.
bool Exists(IDictionary* dictionary, std::wstring_view key) {
    VARIANT_BOOL exists = VARIANT_FALSE;
    return SUCCEEDED(dictionary->get_Exists(com::Bstr(key).Get(), &exists)) && exists == VARIANT_TRUE;
}

HRESULT ItemOf(IDictionary* dictionary, std::wstring_view key, com::Variant& item) {
    // get_Item initialises its output without freeing it, so an old value must be released first.
    item.Clear();
    return dictionary->get_Item(com::Bstr(key).Get(), &item);
}

// Follows the dictionary's assignment rules: a new key fails while AssignmentAdds is off.
HRESULT PutItem(IDictionary* dictionary, std::wstring_view key, const VARIANT& item) {
    return dictionary->put_Item(com::Bstr(key).Get(), item);
}

HRESULT EntriesOf(IDictionary* dictionary, std::vector<std::pair<std::wstring, com::Variant>>& entries) {
    entries.clear();
    com::ComPtr<IList> keys;
    com::ComPtr<IList> items;
    LONG count = 0;
    HRESULT hr = dictionary->get_Keys(keys.Put());
    if (SUCCEEDED(hr)) hr = dictionary->get_Items(items.Put());
    if (SUCCEEDED(hr)) hr = keys->get_Count(&count);
    // List positions start at 1. A failure stops the walk but keeps the entries read so far.
    for (LONG i = 1; SUCCEEDED(hr) && i <= count; ++i) {
        com::Variant key;
        com::Variant item;
        hr = keys->get_Item(i, &key);
        if (SUCCEEDED(hr)) hr = items->get_Item(i, &item);
        if (SUCCEEDED(hr)) entries.emplace_back(ValueText(key), std::move(item));
    }
    return hr;
}

HRESULT KeysOf(IDictionary* dictionary, std::vector<std::wstring>& keys) {
    std::vector<std::pair<std::wstring, com::Variant>> entries;
    const HRESULT hr = EntriesOf(dictionary, entries);
    // Cleared after the read; on failure the keys already read are still returned with the error.
    keys.clear();
    for (auto& entry : entries) keys.push_back(std::move(entry.first));
    return hr;
}

}  // namespace kestrine
