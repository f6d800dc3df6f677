// Writer of the element-only XML text that carries printers and jobs to the Java agent:
// no declaration, attributes or whitespace; every value escaped to 7-bit ASCII.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace agent {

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

private:
    std::string out_;  // grows by doubling, like any string stream buffer
    char number_[33] = {};
    std::unique_ptr<char[]> escape_;
    int escapeCapacity_ = 0;
};

}  // namespace agent
