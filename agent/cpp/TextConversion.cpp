/*
 * AnsiToWide measures the text first and then converts it into a string of that size, throwing
 * when the measuring fails; ToModifiedUtf8 encodes by bit shifts alone and calls no platform
 * function.
 */
#include "TextConversion.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace agent {

namespace {

int CheckedLength(size_t length) {
    if (length > static_cast<size_t>(INT_MAX)) throw std::length_error("text too long to convert");
    return static_cast<int>(length);
}

}  // namespace

std::wstring AnsiToWide(const std::string& text) {
    // A length of 0 is an error to MultiByteToWideChar, so empty text is answered here.
    if (text.empty()) return {};
    const int length = CheckedLength(text.size());
    const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (units <= 0) throw std::runtime_error("ANSI text cannot be converted");
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), units);
    return wide;
}

std::string ToModifiedUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        const unsigned unit = static_cast<unsigned short>(c);
        if (unit != 0 && unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (unit < 0x800) {
            // 0xE9 becomes C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
            out += static_cast<char>(0xC0 | (unit >> 6));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            // A surrogate is encoded here like other units, so a pair takes six bytes, not the
            // four of standard UTF-8.
            out += static_cast<char>(0xE0 | (unit >> 12));
            out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return out;
}

}  // namespace agent
