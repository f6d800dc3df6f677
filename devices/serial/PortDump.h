// The dump text that Serial writes to its trace for the bytes of a Write or a Read: per
// byte "%02X[%c] " for printable bytes or "%02X " for the others.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kxcomm {

// A dump text never grows past this many characters: it ends with the last whole entry
// that fits (170 bracketed or 341 plain entries).
constexpr size_t kDumpLimit = 1023;

enum class DumpDirection {
    Written,  // bracketed for 0x20 to 0x7F
    Read,     // bracketed for 0x20 to 0xFF
};

std::string DumpBytes(std::string_view bytes, DumpDirection direction);

}  // namespace kxcomm
