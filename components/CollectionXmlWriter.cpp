/*
 * Turns a dictionary or list object into indented XML text and returns it as a BSTR. Dictionary
 * and List each write an opening tag with attributes, pass their entries to Item and write the
 * closing tag. Item sends nested collections back to those two and everything else to Leaf, so the
 * recursion follows the shape of the data. They all append to the one buffer in XmlWriter. A
 * failed HRESULT travels up to Finish, which then drops the partial text.
 */
#include "CollectionXml.h"

#include "Arguments.h"
#include "Nesting.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/Variant.h>

#include <string>

namespace kestrine {
namespace {

// Spaces added per nesting level: a root at 0 has its children at 2 and its grandchildren at 4.
constexpr int kIndentStep = 2;

void AppendEscaped(std::wstring& out, std::wstring_view text) {
    for (const wchar_t c : text) {
        if (c == L'&')
            out.append(L"&amp;");
        else
            out.push_back(c);
    }
}

// The standard string conversion of a scalar; false when it has none.
bool StringOf(const VARIANT& value, com::Variant& text) {
    if (value.vt == VT_BSTR) return SUCCEEDED(text.CopyFrom(value));
    return SUCCEEDED(text.ChangeToString(value));
}

// Calls `visit(key, item)` for each entry in position order, through the dictionary's
// public members; the first failure ends the walk with its HRESULT.
template <class Visit>
HRESULT ForEachEntry(IDictionary* dictionary, Visit&& visit) {
    com::ComPtr<IList> keys;
    com::ComPtr<IList> items;
    LONG count = 0;
    HRESULT hr = dictionary->get_Count(&count);
    if (SUCCEEDED(hr)) hr = dictionary->get_Keys(keys.Put());
    if (SUCCEEDED(hr)) hr = dictionary->get_Items(items.Put());
    // Positions start at 1, and the count is read once before the walk. Keys and items come from
    // two separate lists, so entry 3 is key 3 paired with item 3; both lists must keep the same
    // order.
    for (LONG i = 1; SUCCEEDED(hr) && i <= count; ++i) {
        com::Variant key;
        com::Variant item;
        hr = keys->get_Item(i, &key);
        if (SUCCEEDED(hr)) hr = items->get_Item(i, &item);
        if (SUCCEEDED(hr)) hr = visit(key, item);
    }
    return hr;
}

class XmlWriter {
public:
    HRESULT Dictionary(IDictionary* dictionary, int indent, std::wstring_view tag);
    HRESULT List(IList* list, int indent, std::wstring_view tag);
    std::wstring& Text() { return out_; }

private:
    HRESULT Item(const VARIANT& item, int indent, std::wstring_view tag, bool tagged);
    void Leaf(const VARIANT& item, int indent, std::wstring_view tag);
    void Open(int indent, std::wstring_view tag, const std::wstring& attributes);
    void Close(int indent, std::wstring_view tag);

    std::wstring out_;
};

template <class Collection>
HRESULT NameOf(Collection* collection, com::Bstr& name) { return collection->get_Name(name.Put()); }

template <class Collection>
HRESULT AttributeTextOf(Collection* collection, std::wstring& text) {
    text.clear();
    VARIANT_BOOL has = VARIANT_FALSE;
    HRESULT hr = collection->get_HasAttributes(&has);
    if (FAILED(hr) || has != VARIANT_TRUE) return hr;
    com::ComPtr<IDictionary> attributes;
    hr = collection->get_Attributes(attributes.Put());
    if (FAILED(hr) || !attributes) return hr;
    // Each attribute starts with a space so that Open can put the text straight after the tag
    // name: key `size` with value 5 gives ` size="5"`. The callback returns S_OK in every case, so
    // a value that cannot be converted becomes a placeholder and does not stop the document.
    return ForEachEntry(attributes.Get(), [&](const VARIANT& key, const VARIANT& value) {
        com::Variant keyText;
        text.push_back(L' ');
        if (StringOf(key, keyText)) text.append(com::View(keyText.bstrVal));
        text.append(L"=\"");
        if (IsObject(value)) {
            if (ObjectAs<IDictionary>(value))
                text.append(L"[Dictionary object]");
            else if (ObjectAs<IList>(value))
                text.append(L"[List object]");
            else
                text.append(L"[object]");
        } else {
            com::Variant converted;
            if (StringOf(value, converted))
                AppendEscaped(text, com::View(converted.bstrVal));
            else
                text.append(L"ERROR: Unsupported type");
        }
        text.push_back(L'"');
        return S_OK;
    });
}

void XmlWriter::Open(int indent, std::wstring_view tag, const std::wstring& attributes) {
    out_.append(static_cast<size_t>(indent), L' ').append(L"<").append(tag).append(attributes).append(L">\r\n");
}

void XmlWriter::Close(int indent, std::wstring_view tag) {
    out_.append(static_cast<size_t>(indent), L' ').append(L"</").append(tag).append(L">\r\n");
}

void XmlWriter::Leaf(const VARIANT& item, int indent, std::wstring_view tag) {
    out_.append(static_cast<size_t>(indent), L' ').append(L"<").append(tag);
    com::Variant text;
    // A value with no string form and one whose string is empty end up the same, as a self-closing
    // element.
    if (StringOf(item, text) && SysStringLen(text.bstrVal) != 0) {
        out_.push_back(L'>');
        AppendEscaped(out_, com::View(text.bstrVal));
        out_.append(L"</").append(tag).append(L">\r\n");
    } else {
        out_.append(L"/>\r\n");
    }
}

// A nested collection as its element (with `tag` when `tagged`), anything else as a leaf.
HRESULT XmlWriter::Item(const VARIANT& item, int indent, std::wstring_view tag, bool tagged) {
    if (auto dictionary = ObjectAs<IDictionary>(item))
        return Dictionary(dictionary.Get(), indent, tagged ? tag : std::wstring_view());
    if (auto list = ObjectAs<IList>(item)) return List(list.Get(), indent, tagged ? tag : std::wstring_view());
    Leaf(item, indent, tag);
    return S_OK;
}

HRESULT XmlWriter::Dictionary(IDictionary* dictionary, int indent, std::wstring_view givenTag) {
    // The depth is checked before any call on the dictionary; without a limit, a collection that
    // contains itself would recurse without end.
    NestingLevel level;
    if (level.TooDeep()) return kNestingTooDeep;
    com::Bstr name;
    std::wstring attributes;
    HRESULT hr = NameOf(dictionary, name);
    if (SUCCEEDED(hr)) hr = AttributeTextOf(dictionary, attributes);
    if (FAILED(hr)) return hr;
    // The key text from the parent wins over the dictionary's own name, and the fixed word is used
    // when both are empty. `givenTag` only views the parent's key, which stays alive until this
    // call returns.
    const std::wstring tag(!givenTag.empty() ? givenTag : !name.IsEmpty() ? name.View() : L"dictionary");
    Open(indent, tag, attributes);
    hr = ForEachEntry(dictionary, [&](const VARIANT& key, const VARIANT& item) {
        com::Variant keyText;
        StringOf(key, keyText);
        const HRESULT written =
            Item(item, indent + kIndentStep, keyText.vt == VT_BSTR ? com::View(keyText.bstrVal) : L"", true);
        // The level is asked again after each child, and a too-deep answer replaces whatever the
        // child returned.
        return level.TooDeep() ? kNestingTooDeep : written;
    });
    if (FAILED(hr)) return hr;
    Close(indent, tag);
    return S_OK;
}

HRESULT XmlWriter::List(IList* list, int indent, std::wstring_view givenTag) {
    NestingLevel level;
    if (level.TooDeep()) return kNestingTooDeep;
    com::Bstr name;
    std::wstring attributes;
    HRESULT hr = NameOf(list, name);
    if (SUCCEEDED(hr)) hr = AttributeTextOf(list, attributes);
    if (FAILED(hr)) return hr;
    // `itemTag` is for scalar items, `tag` for the list itself. A list named `color` stored under
    // the key `colors` becomes a `colors` element holding `color` elements. With no name its items
    // become `list` elements, and with no key the list takes the item tag too.
    const std::wstring itemTag(!name.IsEmpty() ? name.View() : L"list");
    const std::wstring tag(!givenTag.empty() ? givenTag : std::wstring_view(itemTag));
    Open(indent, tag, attributes);
    LONG count = 0;
    hr = list->get_Count(&count);
    for (LONG i = 1; SUCCEEDED(hr) && i <= count; ++i) {
        com::Variant item;
        hr = list->get_Item(i, &item);
        if (SUCCEEDED(hr)) hr = Item(item, indent + kIndentStep, itemTag, false);
        if (level.TooDeep()) return kNestingTooDeep;
    }
    if (FAILED(hr)) return hr;
    Close(indent, tag);
    return S_OK;
}

HRESULT Finish(XmlWriter& writer, HRESULT hr, BSTR* out) {
    if (FAILED(hr)) return hr;
    // The length is passed explicitly, so a null character inside the text does not cut it short.
    // The caller owns the returned BSTR.
    const std::wstring& text = writer.Text();
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT WriteDictionaryXml(IDictionary* dictionary, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    XmlWriter writer;
    return Finish(writer, writer.Dictionary(dictionary, 0, {}), out);
}

HRESULT WriteListXml(IList* list, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    XmlWriter writer;
    return Finish(writer, writer.List(list, 0, {}), out);
}

}  // namespace kestrine
