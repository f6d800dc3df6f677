// Script text in the ANSI code page. Two kinds of conversion, and no third:
// - data that passes through the code page (the collection text form, markup, trace and
//   event-log lines, cipher text on a single-byte code page): a character the code page
//   lacks becomes its default character ("?" on the Western code pages), never a
//   look-alike (best fit would turn a full-width semicolon into a delimiter);
// - text that names, addresses, selects or keys something, or that must arrive whole:
//   exactly the same characters, or nothing, so that the caller is refused.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <optional>
#include <string>
#include <string_view>

namespace kestrine {

// The ANSI bytes of a data text (characters the code page lacks become its default
// character; never a look-alike).
std::string ToAnsiBytes(std::wstring_view text);

// The same, up to the text's first NUL character.
std::string ToAnsiCString(std::wstring_view text);

// A text that must arrive as it was given (a message body, bytes to encode or encrypt):
// its ANSI bytes, NULs kept as zero bytes, or nothing when a character has no exact
// counterpart in the code page.
std::optional<std::string> ToAnsiExact(std::wstring_view text);

// ToAnsiExact for a text that is handed on piece by piece (to a streaming codec), without
// a copy of the whole text: ASCII, the common case, a small buffer at a time; from the
// first piece that is not ASCII on, the rest at once (it starts at a character's start).
class ExactAnsiPieces {
public:
    explicit ExactAnsiPieces(std::wstring_view text) : rest_(text) {}
    ExactAnsiPieces(const ExactAnsiPieces&) = delete;
    ExactAnsiPieces& operator=(const ExactAnsiPieces&) = delete;

    // The bytes of the next piece, empty after the last; nothing when the rest of the text
    // holds a character that has no exact counterpart in the code page (the text is
    // refused, whatever its earlier pieces gave).
    std::optional<std::string_view> Next();

private:
    std::wstring_view rest_;
    std::string tail_;
    char buffer_[8192];
};

// The refusal of a text that ToAnsiExact could not convert.
inline constexpr wchar_t kTextNotInCodePage[] =
    L"The text holds a character that the system code page cannot represent";

// A name, path, address, key or statement (registry key, file, server, user, group,
// pass phrase, mail address) in the ANSI code page, character for character: nothing
// when it holds a NUL or a character the code page has no exact counterpart for, so
// that no look-alike (a full-width backslash or full stop) and no cut-off name ever
// reaches the system.
std::optional<std::string> ToAnsiName(std::wstring_view text);

// Why ToAnsiName refused `text`, as error text about "the <what>": "The <what> holds a
// NUL character" or "The <what> holds a character that the system code page cannot
// represent".
std::wstring NameRefusal(std::wstring_view what, std::wstring_view text);

// The same about `subject` as it is named ("Filename"), with `codePage` for "the system
// code page": "<subject> holds a NUL character" or "<subject> holds a character that the
// <codePage> cannot represent".
std::wstring RefusalOf(std::wstring_view subject, std::wstring_view text,
                       std::wstring_view codePage = L"system code page");

// A new BSTR of the bytes widened through the ANSI code page, every byte kept (zero
// bytes too); null when out of memory.
BSTR AllocBytesBstr(std::string_view bytes);

}  // namespace kestrine
