#include "XmlParser.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLErrorCodes.hpp>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/validators/DTD/DTDEntityDecl.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <new>
#include <string>

namespace kestrine {
namespace {

using namespace xercesc;

std::mutex guard;
bool initialised = false;
// Xerces counts an initialisation as done as soon as it begins, so one that failed half
// way can neither be tried again (the second call returns at once) nor undone (its clean
// up meets what was never made): the parser then stays unavailable for the process.
enum class StartFailure { kNone, kOutOfMemory, kOther };
StartFailure startFailure = StartFailure::kNone;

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

// What reading a document type may allocate in all, freed again or not. Entity
// references in attribute defaults are expanded while the document type is read, where
// the scanner counts no expansion; each expansion allocates a reader of its own, so the
// budget bounds the expansions, and what they produce, there.
class DocumentTypeBudget : public MemoryManager {
public:
    explicit DocumentTypeBudget(uint64_t budget) : left_(budget) {}

    MemoryManager* getExceptionMemoryManager() override { return XMLPlatformUtils::fgMemoryManager; }
    void* allocate(XMLSize_t size) override {
        if (size > left_) {
            spent_ = true;
            throw OutOfMemoryException();
        }
        left_ -= size;
        return XMLPlatformUtils::fgMemoryManager->allocate(size);
    }
    void deallocate(void* p) override { XMLPlatformUtils::fgMemoryManager->deallocate(p); }

    bool Spent() const { return spent_; }

private:
    uint64_t left_;
    bool spent_ = false;
};

// The SAX2 reader, keeping the first fatal error, and the length of the longest internal
// entity that the document declares.
class Reader : public SAX2XMLReaderImpl {
public:
    explicit Reader(MemoryManager* memory = XMLPlatformUtils::fgMemoryManager) : SAX2XMLReaderImpl(memory) {}

    void error(const unsigned int code, const XMLCh* const domain, const XMLErrorReporter::ErrTypes type,
               const XMLCh* const text, const XMLCh* const systemId, const XMLCh* const publicId,
               const XMLFileLoc line, const XMLFileLoc column) override {
        if (type == XMLErrorReporter::ErrType_Fatal && !fatal_) {
            fatal_ = true;
            const bool ours = XMLString::equals(domain, XMLUni::fgXMLErrDomain);
            // The prolog ran into the end of the text (or into something that is not markup).
            prologEnded_ = ours && (code == XMLErrs::InvalidDocumentStructure || code == XMLErrs::EmptyMainEntity);
            entitiesTooLong_ = ours && code == XMLErrs::EntityExpansionLimitExceeded;
        }
        SAX2XMLReaderImpl::error(code, domain, type, text, systemId, publicId, line, column);
    }

    void entityDecl(const DTDEntityDecl& entity, const bool isPEDecl, const bool isIgnored) override {
        if (!isPEDecl && !isIgnored && !entity.isExternal())
            longestEntity_ = std::max(longestEntity_, entity.getValueLen());
        SAX2XMLReaderImpl::entityDecl(entity, isPEDecl, isIgnored);
    }

    XMLSize_t LongestEntity() const { return longestEntity_; }
    bool Fatal() const { return fatal_; }
    bool PrologEnded() const { return prologEnded_; }
    bool EntitiesTooLong() const { return entitiesTooLong_; }

private:
    bool fatal_ = false;
    bool prologEnded_ = false;
    bool entitiesTooLong_ = false;
    XMLSize_t longestEntity_ = 0;
};

// How many entity expansions a document may make: counted each at the length of the
// longest internal entity it declares, they produce at most kEntityExpansionFactor
// times the document's length. The scanner counts expansions in text and in attribute
// values alike, and stops at the first one beyond the limit, before reading it.
XMLSize_t ExpansionLimit(size_t documentLength, XMLSize_t longestEntity) {
    const uint64_t limit = uint64_t{kEntityExpansionFactor} * documentLength / std::max<uint64_t>(longestEntity, 1);
    return static_cast<XMLSize_t>(std::min<uint64_t>(limit, std::numeric_limits<XMLSize_t>::max()));
}

struct Outcome {
    bool fatal = false;
    bool prologEnded = false;
    bool entitiesTooLong = false;
    bool documentTypeTooCostly = false;
};

// No namespaces, no validation, nothing external read, errors left to Reader.
void SetUp(Reader& reader) {
    static NoExternalEntities resolver;
    static IgnoredErrors errors;
    reader.setFeature(XMLUni::fgSAX2CoreNameSpaces, false);
    reader.setFeature(XMLUni::fgSAX2CoreValidation, false);
    reader.setFeature(XMLUni::fgXercesSchema, false);
    reader.setFeature(XMLUni::fgXercesLoadExternalDTD, false);
    reader.setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
    reader.setEntityResolver(&resolver);
    reader.setErrorHandler(&errors);
}

// What the document type declares, as far as the scan needs it.
struct DocumentType {
    XMLSize_t longestEntity = 0;  // the longest internal general entity's length
    bool overBudget = false;      // reading it would allocate more than its budget
};

// A reader of its own reads the prolog alone, within the document type's budget. Without
// that keyword the document declares no entity (external DTDs read as empty).
DocumentType ReadDocumentType(std::wstring_view document, const InputSource& input) {
    DocumentType type;
    if (document.find(L"<!ENTITY") == std::wstring_view::npos) return type;
    const uint64_t bytes = uint64_t{document.size()} * sizeof(wchar_t);
    DocumentTypeBudget budget(kDocumentTypeBudget + uint64_t{kDocumentTypeBudgetFactor} * bytes);
    try {
        Reader reader(&budget);
        SetUp(reader);
        DefaultHandler declarations;
        reader.setDeclarationHandler(&declarations);  // the reader sees the declarations
        XMLPScanToken token;
        reader.parseFirst(input, token);
        type.longestEntity = reader.LongestEntity();
    } catch (const OutOfMemoryException&) {
        if (!budget.Spent()) throw;
        type.overBudget = true;
    }
    return type;
}

Outcome Parse(std::wstring_view document, DefaultHandler& handler) {
    MemBufInputSource input(reinterpret_cast<const XMLByte*>(document.data()), document.size() * sizeof(wchar_t),
                            "document");
    input.setEncoding(XMLUni::fgUTF16LEncodingString);
    input.setCopyBufToStream(false);  // the document outlives the scan
    const DocumentType type = ReadDocumentType(document, input);
    if (type.overBudget) return {true, false, false, true};
    SecurityManager security;
    security.setEntityExpansionLimit(ExpansionLimit(document.size(), type.longestEntity));
    Reader reader;
    SetUp(reader);
    reader.setProperty(XMLUni::fgXercesSecurityManager, &security);
    reader.setContentHandler(&handler);
    reader.setLexicalHandler(&handler);
    reader.parse(input);
    return {reader.Fatal(), reader.PrologEnded(), reader.EntitiesTooLong(), false};
}

}  // namespace

bool XmlParserReady() {
    std::lock_guard<std::mutex> lock(guard);
    if (!initialised && startFailure == StartFailure::kNone) {
        try {
            XMLPlatformUtils::Initialize();
            initialised = true;
        } catch (const OutOfMemoryException&) {
            startFailure = StartFailure::kOutOfMemory;
        } catch (const std::bad_alloc&) {
            startFailure = StartFailure::kOutOfMemory;
        } catch (...) {
            startFailure = StartFailure::kOther;
        }
    }
    if (startFailure == StartFailure::kOutOfMemory) throw std::bad_alloc();
    return initialised;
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
    scan.entitiesTooLong = outcome.entitiesTooLong;
    scan.documentTypeTooCostly = outcome.documentTypeTooCostly;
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
