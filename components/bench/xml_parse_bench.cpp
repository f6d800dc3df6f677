// Kestrine's XML form read in-process from a document as xmlform.vbs writes it (a
// UTF-16 file), with the text form of the same collection beside it; best of three runs:
//   sax       Xerces' SAX2 scan as the XML form's reader sets it up, nothing loaded
//   xmlput    Dictionary XML put: the same scan, loading the collections
//   xmlfree   releasing what XML put loaded
//   textput   Dictionary AsString put of the text form
//   textfree  releasing what AsString put loaded
//   dom       the Xerces DOM parser building the document's tree, same guarantees
//   domfree   releasing that tree
//   xml-parse-bench XMLFILE TEXTFILE
#include "Dictionary.h"
#include "XmlParser.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/Variant.h>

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
#include <functional>
#include <iterator>
#include <optional>
#include <string>

namespace {

using namespace xercesc;

double Seconds() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The text of a UTF-16 file with a byte order mark.
std::optional<std::wstring> Utf16File(const char* path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 2 || bytes[0] != '\xff' || bytes[1] != '\xfe') return std::nullopt;
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / sizeof(wchar_t));
}

// Counts elements, so that the scan is seen to have read the document.
class Counter : public DefaultHandler {
public:
    void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const, const Attributes&) override {
        ++elements;
    }
    long elements = 0;
};

struct Best {
    double seconds = 1e30;
    void Time(const std::function<void()>& work) {
        const double start = Seconds();
        work();
        seconds = std::min(seconds, Seconds() - start);
    }
};

// Loads a new dictionary with `load` and releases it, timing both.
bool LoadAndRelease(Best& load, Best& release, const std::function<HRESULT(kestrine::Dictionary&)>& put, LONG& count) {
    com::ComPtr<kestrine::Dictionary> dictionary;
    if (FAILED(com::CreateObject(dictionary))) return false;
    HRESULT hr = S_OK;
    load.Time([&] { hr = put(*dictionary.Get()); });
    if (FAILED(hr) || FAILED(dictionary->get_Count(&count))) return false;
    release.Time([&] { dictionary.Reset(); });
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: xml-parse-bench XMLFILE TEXTFILE\n");
        return 2;
    }
    const std::optional<std::wstring> document = Utf16File(argv[1]);
    const std::optional<std::wstring> text = Utf16File(argv[2]);
    if (!document || !text) {
        std::fprintf(stderr, "xml-parse-bench: the files are not UTF-16 with a byte order mark\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) || !kestrine::XmlParserReady()) return 1;
    com::Variant xmlValue = com::Variant::FromString(*document);
    com::Bstr textValue(*text);

    Best sax, xmlPut, xmlFree, textPut, textFree, dom, domFree;
    long elements = 0;
    LONG xmlCount = 0, textCount = 0;
    for (int run = 0; run < 3; ++run) {
        Counter counter;
        kestrine::XmlScan scan;
        sax.Time([&] { scan = kestrine::ScanXml(*document, counter); });
        if (scan.fatal) return 1;
        elements = counter.elements;

        if (!LoadAndRelease(xmlPut, xmlFree, [&](kestrine::Dictionary& d) { return d.put_XML(xmlValue); }, xmlCount) ||
            !LoadAndRelease(textPut, textFree, [&](kestrine::Dictionary& d) { return d.put_AsString(textValue.Get()); },
                            textCount) ||
            xmlCount != textCount)
            return 1;

        SecurityManager security;
        security.setEntityExpansionLimit(1000);
        auto* parser = new XercesDOMParser;
        parser->setDoNamespaces(false);
        parser->setValidationScheme(XercesDOMParser::Val_Never);
        parser->setLoadExternalDTD(false);
        parser->setDisableDefaultEntityResolution(true);
        parser->setSecurityManager(&security);
        parser->setCreateEntityReferenceNodes(false);
        MemBufInputSource input(reinterpret_cast<const XMLByte*>(document->data()), document->size() * sizeof(wchar_t),
                                "document");
        input.setEncoding(XMLUni::fgUTF16LEncodingString);
        dom.Time([&] { parser->parse(input); });
        if (!parser->getDocument() || !parser->getDocument()->getDocumentElement()) return 1;
        domFree.Time([&] { delete parser; });
    }
    std::printf("elements %ld sax %.3f xmlput %.3f xmlfree %.3f textput %.3f textfree %.3f dom %.3f domfree %.3f\n",
                elements, sax.seconds, xmlPut.seconds, xmlFree.seconds, textPut.seconds, textFree.seconds, dom.seconds,
                domFree.seconds);
    return 0;
}
