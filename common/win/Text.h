// Conversions between UTF-16 and multi-byte text (the ANSI code page by default).
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace win {

std::wstring ToWide(std::string_view text, UINT codePage = CP_ACP);

// Characters the code page cannot represent become its default character.
std::string ToMultiByte(std::wstring_view text, UINT codePage = CP_ACP);

// The same without best-fit mapping: a character that the code page lacks becomes the
// default character, never a look-alike (a full-width apostrophe does not turn into a
// quote). Returns nothing when the conversion itself fails, so a failure is never
// mistaken for an empty text.
std::optional<std::string> ToMultiByteNoBestFit(std::wstring_view text, UINT codePage = CP_ACP);

// Exactly the same characters in the code page, or nothing: for names and paths, where a
// substituted or look-alike character would name something else (a full-width
// backslash must not become a path separator), and for pass phrases and plain text: no
// copy of the text is left behind but the result.
std::optional<std::string> ToMultiByteExact(std::wstring_view text, UINT codePage = CP_ACP);

// What WideCharToMultiByte accepts for a code page when no best-fit mapping is wanted.
// Windows refuses WC_NO_BEST_FIT_CHARS and the default-character arguments for UTF-8,
// UTF-7, GB18030, the ISO-2022 and ISCII code pages and the symbol code page
// (ERROR_INVALID_FLAGS); those code pages take flags 0 and are checked by a round trip.
struct NarrowingFlags {
    DWORD flags;
    bool defaultCharacterArguments;  // lpDefaultChar / lpUsedDefaultChar may be passed
};
NarrowingFlags NoBestFitFlags(UINT codePage);

// CP_ACP, CP_OEMCP and CP_THREAD_ACP resolved to the code page they stand for.
UINT ResolveCodePage(UINT codePage);

// Equal texts with the ASCII letters a to z folded (and nothing else): an ordinal
// comparison that no locale changes (a Turkish dotted or dotless I stays itself).
bool EqualIgnoringAsciiCase(std::wstring_view a, std::wstring_view b);
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace win
