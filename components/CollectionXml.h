// The XML form of Dictionary and List: writers that read the collections through their
// public members, and a reader that loads a document's root element into a dictionary.
//
// Written text: no declaration, one element per line ending in CR LF, two spaces of
// indentation per level; only "&" is escaped, so that an item holding a whole CDATA
// section (as the reader stores one) is written back as that section. A "<" in a plain
// value is therefore written as it is and does not read back.
#pragma once

#include "Kestrine.h"

#include <string_view>

namespace kestrine {

// The element of the collection at indentation 0 as a new BSTR.
HRESULT WriteDictionaryXml(IDictionary* dictionary, BSTR* out);
HRESULT WriteListXml(IList* list, BSTR* out);

// The outcome of loading a document: on failure `text` is the error text to report
// for the dictionary, or null when the failing member reported its own.
struct XmlLoadResult {
    HRESULT hr = S_OK;
    const wchar_t* text = nullptr;
};

// Parses `document` (UTF-16, whatever its declaration says) and loads its root element
// into `target`, which the caller has cleared, while the parser reads it. External DTDs
// and entities are never read, entity expansion is limited, and a fatal parse error
// fails the call with nothing loaded.
XmlLoadResult LoadDictionaryXml(IDictionary* target, std::wstring_view document);

}  // namespace kestrine
