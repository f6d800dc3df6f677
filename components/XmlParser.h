// The XML parser: its process-wide state, set up on the first use of the XML form rather
// than while the library loads (no heavy work under the loader lock), and the one way
// documents are scanned.
#pragma once

#include <xercesc/sax2/DefaultHandler.hpp>

#include <string_view>

namespace kestrine {

// True once the parser is ready for use on any thread. Throws std::bad_alloc when memory
// ran out while it started (then, or on an earlier call: it cannot be started again).
bool XmlParserReady();

// Releases the parser's process-wide state, if XML was ever used: only when the library
// is unloaded explicitly.
void ReleaseXmlParser();

// Entity references may produce at most this many times the document's length in
// characters (see ScanXml), and the values loaded from a document may take at most as
// many, attribute defaults included.
constexpr unsigned kEntityExpansionFactor = 10;
// What reading a document type may allocate in all: this many bytes, and this many times
// the document's size (see ScanXml).
constexpr unsigned long long kDocumentTypeBudget = 32ull << 20;
constexpr unsigned kDocumentTypeBudgetFactor = 32;

// How a scan ended: a fatal error stops it at once. A document that ends before any
// element (nothing but a declaration, comments, processing instructions or a document
// type) has no document element, which is told apart from one that is not well formed.
// Entity references that would expand beyond their bound are a fatal error of their own;
// a document type too costly to read is one too (and no scan follows).
struct XmlScan {
    bool fatal = false;
    bool noDocumentElement = false;
    bool entitiesTooLong = false;
    bool documentTypeTooCostly = false;
};

// Scans `document` as UTF-16, whatever its declaration says, with Xerces' SAX2 reader,
// handing its content and lexical events to `handler` (warnings and errors are ignored,
// and the handler's own entity resolver is not used). No namespaces, no validation;
// external DTDs and entities read as empty and are never opened. Entity references,
// in text and in attribute values alike, produce at most kEntityExpansionFactor times
// the document's length in characters: each expansion is counted at the length of the
// longest internal entity the document declares, and the expansion that would pass the
// bound is a fatal error. Entity references in attribute defaults are expanded while
// the document type is read, where the scanner counts none: reading the document type
// may allocate at most kDocumentTypeBudget bytes and kDocumentTypeBudgetFactor times the
// document's size in all (each expansion takes a reader of about 160 KB), else it ends
// without a scan. Needs XmlParserReady(). Exceptions thrown by the handler pass through.
XmlScan ScanXml(std::wstring_view document, xercesc::DefaultHandler& handler);

}  // namespace kestrine
