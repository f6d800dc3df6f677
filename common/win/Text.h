// Conversions between UTF-16 and multi-byte text (the ANSI code page by default).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace win {

std::wstring ToWide(std::string_view text, UINT codePage = CP_ACP);

// Characters the code page cannot represent become its default character.
std::string ToMultiByte(std::wstring_view text, UINT codePage = CP_ACP);

// The same without best-fit mapping: a character that the code page lacks becomes the
// default character, never a look-alike (a full-width apostrophe does not turn into a
// quote).
std::string ToMultiByteNoBestFit(std::wstring_view text, UINT codePage = CP_ACP);

// Equal texts with the ASCII letters a to z folded (and nothing else).
bool EqualIgnoringAsciiCase(std::wstring_view a, std::wstring_view b);

}  // namespace win
