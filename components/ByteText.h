// Text that stands for bytes: script strings whose characters are one byte each in the
// ANSI code page (codec input and output, cipher texts, mapped file contents).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <optional>
#include <string>
#include <string_view>

namespace kestrine {

// The ANSI bytes of a text, one per character (characters the code page lacks become
// its default character).
std::string ToAnsiBytes(std::wstring_view text);

// The same, up to the text's first NUL character.
std::string ToAnsiCString(std::wstring_view text);

// A name or path (registry key, file, server, user, group) in the ANSI code page,
// character for character: nothing when it holds a NUL or a character the code page
// has no exact counterpart for, so that no look-alike (a full-width backslash or full
// stop) and no cut-off name ever reaches the system.
std::optional<std::string> ToAnsiName(std::wstring_view text);

// A new BSTR of the bytes widened through the ANSI code page, every byte kept (zero
// bytes too); null when out of memory.
BSTR AllocBytesBstr(std::string_view bytes);

}  // namespace kestrine
