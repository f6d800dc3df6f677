// Conversions between the ANSI code page, which the spooler's A functions speak, and
// UTF-16, which Java strings and the wide platform calls use.
#pragma once

#include <string>

namespace agent {

std::wstring AnsiToWide(const std::string& text);

// The modified UTF-8 form that the JVM's char-pointer calls (ThrowNew) expect: every
// UTF-16 unit on its own, NUL as two bytes.
std::string ToModifiedUtf8(const std::wstring& text);

}  // namespace agent
