/*
 * Builds command frames and checks replies by one rule: the CRC covers the SOH through the ETX,
 * never the brackets or its own four digits, and is compared as upper-case text.
 */
#include "CrcFrame.h"

#include "FrameCrc16.h"

#include <cstdio>

namespace kxcard {

FrameBuffer CrcFrame(CrcFrameForm form, char command, std::string_view data) {
    FrameBuffer frame;
    const bool bracketed = form == CrcFrameForm::Bracketed;
    if (bracketed) frame.Append('[');
    // 1 in the bracketed form, 0 in the plain one, which keeps the "[" out of the CRC.
    const size_t start = frame.Length();
    frame.Append({kSoh, '0', static_cast<uint8_t>(command), kStx});
    for (char byte : data) frame.Append(static_cast<uint8_t>(byte));
    frame.Append(kEtx);
    char crc[5];
    std::snprintf(crc, sizeof crc, "%04X", FrameCrc16(frame.Data() + start, frame.Length() - start));
    for (int i = 0; i < 4; ++i) frame.Append(static_cast<uint8_t>(crc[i]));
    if (bracketed) frame.Append(']');
    return frame;
}

std::optional<std::string_view> CrcReplyData(std::string_view reply, char letter) {
    constexpr size_t kHeader = 4;  // SOH, "0", letter, STX
    constexpr size_t kTrailer = 5;  // ETX and four CRC characters
    if (reply.size() < kHeader + kTrailer) return std::nullopt;
    if (static_cast<uint8_t>(reply[0]) != kSoh || reply[1] != '0' || reply[2] != letter ||
        static_cast<uint8_t>(reply[3]) != kStx)
        return std::nullopt;
    // Counted from the end, so an ETX value inside the data does not cut it short: in a 15-byte
    // reply etxAt is 10 and the data are the 6 bytes from offset 4.
    const size_t etxAt = reply.size() - kTrailer;
    if (static_cast<uint8_t>(reply[etxAt]) != kEtx) return std::nullopt;
    char crc[5];
    std::snprintf(crc, sizeof crc, "%04X",
                  FrameCrc16(reinterpret_cast<const uint8_t*>(reply.data()), etxAt + 1));
    if (reply.substr(etxAt + 1) != std::string_view(crc, 4)) return std::nullopt;
    // A view into the caller's reply, valid only while those bytes stay unchanged.
    return reply.substr(kHeader, etxAt - kHeader);
}

}  // namespace kxcard
