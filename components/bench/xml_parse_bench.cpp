// The XML parser alone on a document of Kestrine's XML form (a UTF-16 file as
// xmlform.vbs writes it), best of three runs each:
//   sax      Xerces' SAX2 scan as the XML form's reader sets it up, with no loading
//   dom      the Xerces DOM parser building the document's tree, same guarantees
//   domfree  releasing that tree
//   xml-parse-bench FILE
#include "XmlParser.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace xercesc;

double Seconds() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Counts elements, so that the scan is seen to have read the document.
class Counter : public DefaultHandler {
public:
    void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const, const Attributes&) override {
        ++elements;
    }
    long elements = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xml-parse-bench FILE\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file || bytes.size() < 2 || bytes[0] != '\xff' || bytes[1] != '\xfe') {
        std::fprintf(stderr, "xml-parse-bench: %s is not a UTF-16 file\n", argv[1]);
        return 2;
    }
    std::wstring document(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / sizeof(wchar_t));
    bytes.clear();
    if (!kestrine::XmlParserReady()) return 1;

    double sax = 1e30, dom = 1e30, domFree = 1e30;
    long elements = 0;
    for (int run = 0; run < 3; ++run) {
        Counter counter;
        double start = Seconds();
        const kestrine::XmlScan scan = kestrine::ScanXml(document, counter);
        sax = std::min(sax, Seconds() - start);
        if (scan.fatal) return 1;
        elements = counter.elements;

        SecurityManager security;
        security.setEntityExpansionLimit(1000);
        auto* parser = new XercesDOMParser;
        parser->setDoNamespaces(false);
        parser->setValidationScheme(XercesDOMParser::Val_Never);
        parser->setLoadExternalDTD(false);
        parser->setDisableDefaultEntityResolution(true);
        parser->setSecurityManager(&security);
        parser->setCreateEntityReferenceNodes(false);
        MemBufInputSource input(reinterpret_cast<const XMLByte*>(document.data()), document.size() * sizeof(wchar_t),
                                "document");
        input.setEncoding(XMLUni::fgUTF16LEncodingString);
        start = Seconds();
        parser->parse(input);
        dom = std::min(dom, Seconds() - start);
        if (!parser->getDocument() || !parser->getDocument()->getDocumentElement()) return 1;
        start = Seconds();
        delete parser;
        domFree = std::min(domFree, Seconds() - start);
    }
    std::printf("elements %ld sax %.3f dom %.3f domfree %.3f\n", elements, sax, dom, domFree);
    kestrine::ReleaseXmlParser();
    return 0;
}
