// The XML parser: its process-wide state, set up on the first use of the XML form rather
// than while the library loads (no heavy work under the loader lock), and the one way
// documents are scanned.
#pragma once

#include <xercesc/sax2/DefaultHandler.hpp>

#include <string_view>

namespace kestrine {

// True once the parser is ready for use on any thread.
bool XmlParserReady();

// Releases the parser's process-wide state, if XML was ever used: only when the library
// is unloaded explicitly.
void ReleaseXmlParser();

// How a scan ended: a fatal error stops it at once. A document that ends before any
// element (nothing but a declaration, comments, processing instructions or a document
// type) has no document element, which is told apart from one that is not well formed.
struct XmlScan {
    bool fatal = false;
    bool noDocumentElement = false;
};

// Scans `document` as UTF-16, whatever its declaration says, with Xerces' SAX2 reader,
// handing its content and lexical events to `handler` (warnings and errors are ignored,
// and the handler's own entity resolver is not used). No namespaces, no validation;
// external DTDs and entities read as empty and are never opened; more than 1000 entity
// expansions are a fatal error. Needs XmlParserReady(). Exceptions thrown by the
// handler pass through.
XmlScan ScanXml(std::wstring_view document, xercesc::DefaultHandler& handler);

}  // namespace kestrine
