// The frames of the readers whose check is one XOR byte.
//   Danyl: STX, a command letter, the data, ETX, the XOR of every byte after the STX.
//   XCP:   STX, 0x00, the command byte, the data length, the data, ETX, the XOR of every
//          byte from the STX through the ETX.
#pragma once

#include "FrameBuffer.h"

#include <string_view>

namespace kxcard {

FrameBuffer DanylFrame(char command, std::string_view data = {});
FrameBuffer XcpFrame(uint8_t command, std::string_view data = {});

// Whether `reply` is one whole XCP frame and nothing more: STX, two bytes (the second the
// reader's ACK or NAK), the length byte, as many data bytes as it announces, ETX and the
// XOR of every byte before it.
bool IsWholeXcpReply(std::string_view reply);

}  // namespace kxcard
