#include "XmlParser.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLErrorCodes.hpp>
#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <mutex>
#include <string>

namespace kestrine {
namespace {

using namespace xercesc;

std::mutex guard;
bool initialised = false;

// Enough for hand-written documents that use a few entities; a document that expands
// entities into entities (the "billion laughs") reaches it at once.
constexpr XMLSize_t kEntityExpansionLimit = 1000;

// Every external entity and DTD reads as empty: nothing on disk or elsewhere is opened.
class NoExternalEntities : public EntityResolver {
public:
    InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override {
        static const XMLByte nothing = 0;
        return new MemBufInputSource(&nothing, 0, "external");
    }
};

// Warnings and errors are ignored; the reader keeps the first fatal error, after which
// the scan stops.
class IgnoredErrors : public ErrorHandler {
public:
    void warning(const SAXParseException&) override {}
    void error(const SAXParseException&) override {}
    void fatalError(const SAXParseException&) override {}
    void resetErrors() override {}
};

// The SAX2 reader, keeping the first fatal error.
class Reader : public SAX2XMLReaderImpl {
public:
    void error(const unsigned int code, const XMLCh* const domain, const XMLErrorReporter::ErrTypes type,
               const XMLCh* const text, const XMLCh* const systemId, const XMLCh* const publicId,
               const XMLFileLoc line, const XMLFileLoc column) override {
        if (type == XMLErrorReporter::ErrType_Fatal && !fatal_) {
            fatal_ = true;
            // The prolog ran into the end of the text (or into something that is not markup).
            prologEnded_ = (code == XMLErrs::InvalidDocumentStructure || code == XMLErrs::EmptyMainEntity) &&
                           XMLString::equals(domain, XMLUni::fgXMLErrDomain);
        }
        SAX2XMLReaderImpl::error(code, domain, type, text, systemId, publicId, line, column);
    }

    bool Fatal() const { return fatal_; }
    bool PrologEnded() const { return prologEnded_; }

private:
    bool fatal_ = false;
    bool prologEnded_ = false;
};

struct Outcome {
    bool fatal = false;
    bool prologEnded = false;
};

Outcome Parse(std::wstring_view document, DefaultHandler& handler) {
    SecurityManager security;
    security.setEntityExpansionLimit(kEntityExpansionLimit);
    NoExternalEntities resolver;
    IgnoredErrors errors;
    Reader reader;
    reader.setFeature(XMLUni::fgSAX2CoreNameSpaces, false);
    reader.setFeature(XMLUni::fgSAX2CoreValidation, false);
    reader.setFeature(XMLUni::fgXercesSchema, false);
    reader.setFeature(XMLUni::fgXercesLoadExternalDTD, false);
    reader.setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
    reader.setProperty(XMLUni::fgXercesSecurityManager, &security);
    reader.setEntityResolver(&resolver);
    reader.setContentHandler(&handler);
    reader.setLexicalHandler(&handler);
    reader.setErrorHandler(&errors);
    MemBufInputSource input(reinterpret_cast<const XMLByte*>(document.data()), document.size() * sizeof(wchar_t),
                            "document");
    input.setEncoding(XMLUni::fgUTF16LEncodingString);
    reader.parse(input);
    return {reader.Fatal(), reader.PrologEnded()};
}

}  // namespace

bool XmlParserReady() {
    std::lock_guard<std::mutex> lock(guard);
    if (!initialised) {
        try {
            XMLPlatformUtils::Initialize();
            initialised = true;
        } catch (const XMLException&) {
            return false;
        }
    }
    return true;
}

void ReleaseXmlParser() {
    std::lock_guard<std::mutex> lock(guard);
    if (!initialised) return;
    XMLPlatformUtils::Terminate();
    initialised = false;
}

XmlScan ScanXml(std::wstring_view document, DefaultHandler& handler) {
    static_assert(sizeof(XMLCh) == sizeof(wchar_t), "the parser's characters are UTF-16 like a BSTR's");
    const Outcome outcome = Parse(document, handler);
    XmlScan scan;
    scan.fatal = outcome.fatal;
    if (outcome.prologEnded) {
        // Only when the same prolog followed by an element reads without a fatal error
        // did the document merely lack its element (rare, and read without loading).
        std::wstring completed(document);
        completed.append(L"<x/>");
        DefaultHandler nothing;
        scan.noDocumentElement = !Parse(completed, nothing).fatal;
    }
    return scan;
}

}  // namespace kestrine
