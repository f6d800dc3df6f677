/*
 * Renders port bytes as the hex text of a trace line, in input order, and stops at the first entry
 * that would pass the limit, so no entry is cut in half.
 */
#include "PortDump.h"

#include <cstdio>

namespace kxcomm {

std::string DumpBytes(std::string_view bytes, DumpDirection direction) {
    const unsigned highest = direction == DumpDirection::Written ? 0x7F : 0xFF;
    std::string dump;
    dump.reserve(kDumpLimit);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Six characters for a bracketed entry plus the terminator fit in eight.
        char entry[8];
        const int length = byte >= 0x20 && byte <= highest ? std::snprintf(entry, sizeof entry, "%02X[%c] ", byte, c)
                                                           : std::snprintf(entry, sizeof entry, "%02X ", byte);
        if (dump.size() + static_cast<size_t>(length) > kDumpLimit) break;
        dump.append(entry, static_cast<size_t>(length));
    }
    return dump;
}

}  // namespace kxcomm
