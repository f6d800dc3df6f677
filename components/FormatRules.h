// The text rules that Formatter offers to scripts and that the library's own SQL and
// HTML writers share: values as text, SQL string literals with doubled apostrophes,
// substring replacement and the escaping of double-quoted HTML attribute values.
#pragma once

#include <oaidl.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrine {

// The value's text by the platform's standard conversion (no flags, default locale); a
// value by reference is read through; a value without a text form (Null, an object, an
// array) gives the empty text.
std::wstring ValueText(const VARIANT& value);
// The same, telling a value without a text form (false) from one whose text is empty.
bool TryValueText(const VARIANT& value, std::wstring& text);

// The value's text in the invariant form (a decimal point, whatever the user's
// locale), for values that the database reads as numbers; a text is taken as it stands.
// A value without a text form gives the empty text; memory that runs out for the
// conversion throws std::bad_alloc (an empty text would be stored as Null).
std::wstring InvariantValueText(const VARIANT& value);

// A text that the ANSI code page could not take: the conversion failed, or (for text
// that must be exact) a character has no exact counterpart, so there is no text to write
// (never to be mistaken for an empty one or a look-alike). `nul` marks a text refused
// for a NUL character, which would end a statement early.
class AnsiConversionError : public std::range_error {
public:
    // HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION), the result callers report it with.
    static constexpr HRESULT kResult = static_cast<HRESULT>(0x80070459);
    explicit AnsiConversionError(bool nul = false)
        : std::range_error("The text cannot be converted to the system code page."), nul(nul) {}
    bool nul;
};

// The text as it survives the ANSI code page: narrowed without best-fit mapping (a
// character the code page lacks becomes its default character, never a look-alike
// such as a quote) and widened again. Throws AnsiConversionError when the conversion
// fails.
std::wstring AnsiText(std::wstring_view text);

// The text exactly as the ANSI code page holds it, for text that selects or names
// something (a statement's names and values): throws AnsiConversionError when a
// character has no exact counterpart or, with nul set, when it holds a NUL.
std::wstring ExactAnsiText(std::wstring_view text);

// The conversion behind AnsiText (win::ToMultiByteNoBestFit on the ANSI code page).
// Tests put another in its place to see how every caller handles a conversion that
// fails; answers the one it replaced.
using AnsiNarrowing = std::optional<std::string> (*)(std::wstring_view text);
AnsiNarrowing ReplaceAnsiNarrowing(AnsiNarrowing narrowing);

// Every apostrophe (U+0027, and nothing else) written twice.
std::wstring DoubleApostrophes(std::wstring_view text);

// `text` with every occurrence of `search` (exact, left to right, not overlapping,
// replacements never scanned again) replaced; an empty `search` changes nothing.
std::wstring ReplaceAll(std::wstring_view text, std::wstring_view search, std::wstring_view replace);

// Every double quote replaced by "&quot;"; nothing else escaped.
std::wstring QuoteEscape(std::wstring_view text);

// The SQL forms of a value's text: a string literal in apostrophes with inner
// apostrophes doubled, or the doubled text bare. An empty text is the bare word null
// when nulls are allowed; else '' (quoted) or the empty text (bare).
std::wstring SqlQuoted(std::wstring_view text, bool nullAllowed);
std::wstring SqlBare(std::wstring_view text, bool nullAllowed);

}  // namespace kestrine
