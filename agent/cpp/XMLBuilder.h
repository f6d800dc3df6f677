// Writer of the element-only XML text that carries printers and jobs to the Java agent:
// no declaration, attributes or whitespace; every value escaped to 7-bit ASCII.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace agent {

// The ANSI form of a UTF-16 text for the escape rule: the text exactly as the code page
// holds it, so that the XML is what an ANSI read of the spooler gave for every such text;
// a character that the code page lacks becomes ".", as the escape writes every byte
// beyond ASCII, and never a look-alike ("\u0100cme" is written ".cme", not "Acme", the
// name of another printer).
std::string EscapableAnsi(const wchar_t* text);

class XMLBuilder {
public:
    XMLBuilder() = default;
    virtual ~XMLBuilder() = default;
    XMLBuilder(const XMLBuilder&) = delete;
    XMLBuilder& operator=(const XMLBuilder&) = delete;

    void StartElement(const char* name);
    void EndElement(const char* name);

    // The escaped form of an ANSI text, valid until the next call or the builder's end.
    // A null or empty text comes back as it is.
    const char* EscapeText(const char* text);

    std::string GetXML() const;

    // <name>value in unsigned decimal</name>
    void NumberElement(const char* name, DWORD value);
    // <name>escaped text</name>; a null text gives an empty element.
    void TextElement(const char* name, const char* text);
    // The same for UTF-16 text, as the ANSI code page holds it; see EscapableAnsi.
    void TextElement(const char* name, const wchar_t* text);

private:
    std::string out_;  // grows by doubling, like any string stream buffer
    char number_[33] = {};
    std::unique_ptr<char[]> escape_;
    int escapeCapacity_ = 0;
};

}  // namespace agent
