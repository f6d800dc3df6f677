/*
 * Builds Danyl and XCP frames byte by byte and checks XCP replies against the same layout. Both
 * builders append the ETX before the XOR, because the check covers what the frame then holds from
 * a start offset: 1 for Danyl, 0 for XCP.
 */
#include "XorFrames.h"

namespace kxcard {
namespace {

void AppendXor(FrameBuffer& frame, size_t from) {
    uint8_t check = 0;
    for (size_t i = from; i < frame.Length(); ++i) check ^= frame.Data()[i];
    frame.Append(check);
}

void AppendData(FrameBuffer& frame, std::string_view data) {
    for (char byte : data) frame.Append(static_cast<uint8_t>(byte));
}

}  // namespace

FrameBuffer DanylFrame(char command, std::string_view data) {
    FrameBuffer frame;
    frame.Append({kStx, static_cast<uint8_t>(command)});
    AppendData(frame, data);
    frame.Append(kEtx);
    AppendXor(frame, 1);
    return frame;
}

FrameBuffer XcpFrame(uint8_t command, std::string_view data) {
    FrameBuffer frame;
    // The length byte counts at most 255; longer data cannot fit the frame anyway.
    frame.Append({kStx, 0x00, command, static_cast<uint8_t>(data.size() > 255 ? 255 : data.size())});
    AppendData(frame, data);
    frame.Append(kEtx);
    AppendXor(frame, 0);
    return frame;
}

bool IsWholeXcpReply(std::string_view reply) {
    constexpr size_t kLengthAt = 3;
    if (reply.size() <= kLengthAt || static_cast<uint8_t>(reply[0]) != kStx) return false;
    // The length byte fixes where the ETX must stand: 3 data bytes put it at offset 7 and make the
    // reply 9 bytes long. The size is compared before reply[etxAt] is read, so a length reaching
    // past the end is never indexed.
    const size_t etxAt = kLengthAt + 1 + static_cast<uint8_t>(reply[kLengthAt]);
    if (reply.size() != etxAt + 2 || static_cast<uint8_t>(reply[etxAt]) != kEtx) return false;
    uint8_t check = 0;
    for (size_t i = 0; i <= etxAt; ++i) check ^= static_cast<uint8_t>(reply[i]);
    return check == static_cast<uint8_t>(reply[etxAt + 1]);
}

}  // namespace kxcard
