/*
 * Appends tags and escaped values to one growing string, of which GetXML hands out a copy. UTF-16
 * text is first brought to the ANSI code page by EscapableAnsi and then takes the same path as
 * ANSI text: EscapeText writes it to a buffer shared by all calls, and TextElement appends it from
 * there before the next call can overwrite it. Neither nesting nor element names are checked, so
 * callers must pair their tags and pass valid names.
 */
#include "XMLBuilder.h"

#include "win/Text.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace agent {

std::string EscapableAnsi(const wchar_t* text) {
    const std::wstring_view wide(text);
    if (std::optional<std::string> exact = win::ToMultiByteExact(wide)) return std::move(*exact);
    // One character at a time, a surrogate pair being one character.
    std::string ansi;
    for (size_t i = 0; i < wide.size();) {
        // A surrogate without its partner is taken alone, as one unit. A pair that the code page
        // lacks gives one dot, not two.
        const bool pair = IS_HIGH_SURROGATE(wide[i]) && i + 1 < wide.size() && IS_LOW_SURROGATE(wide[i + 1]);
        const size_t units = pair ? 2 : 1;
        const std::optional<std::string> character = win::ToMultiByteExact(wide.substr(i, units));
        ansi += character ? *character : std::string(".");
        i += units;
    }
    return ansi;
}

void XMLBuilder::StartElement(const char* name) {
    out_ += '<';
    out_ += name;
    out_ += '>';
}

void XMLBuilder::EndElement(const char* name) {
    out_ += "</";
    out_ += name;
    out_ += '>';
}

const char* XMLBuilder::EscapeText(const char* text) {
    if (text == nullptr || *text == '\0') return text;
    const size_t length = std::strlen(text);
    // Each byte expands to at most six ("&quot;"), plus the terminating zero.
    if (length > static_cast<size_t>((INT_MAX - 1) / 6)) throw std::length_error("text too long to escape");
    // Three characters need 19 bytes: eighteen at worst and one for the zero.
    const int needed = static_cast<int>(length) * 6 + 1;
    if (escapeCapacity_ < needed) {
        escape_.reset();
        escape_.reset(new char[static_cast<size_t>(needed)]);
        escapeCapacity_ = needed;
    }
    char* out = escape_.get();
    // The loop below writes no terminator; this zeroing supplies it.
    std::memset(out, 0, static_cast<size_t>(escapeCapacity_));
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const char* entity = nullptr;
        switch (*p) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&quot;"; break;
        default: break;
        }
        if (entity) {
            const size_t n = std::strlen(entity);
            std::memcpy(out, entity, n);
            out += n;
        } else if (*p >= 0x20 && *p <= 0x7A) {
            *out++ = static_cast<char>(*p);
        } else {
            // Braces, tilde, DEL, control characters and every byte above 0x7F: the
            // text stays 7-bit ASCII and free of anything the Java side does not expect.
            *out++ = '.';
        }
    }
    return escape_.get();
}

void XMLBuilder::TextElement(const char* name, const wchar_t* text) {
    if (text == nullptr) return TextElement(name, static_cast<const char*>(nullptr));
    // The temporary string lives until the call returns, which is long enough because the text is
    // copied into the output.
    TextElement(name, EscapableAnsi(text).c_str());
}

std::string XMLBuilder::GetXML() const {
    return out_;
}

void XMLBuilder::NumberElement(const char* name, DWORD value) {
    // to_chars writes no terminator, so the last byte is kept free for one.
    const auto end = std::to_chars(number_, number_ + sizeof number_ - 1, static_cast<unsigned long>(value)).ptr;
    *end = '\0';
    StartElement(name);
    out_.append(number_, end);
    EndElement(name);
}

void XMLBuilder::TextElement(const char* name, const char* text) {
    StartElement(name);
    if (const char* escaped = EscapeText(text)) out_ += escaped;
    EndElement(name);
}

}  // namespace agent
