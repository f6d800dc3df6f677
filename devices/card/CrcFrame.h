// The ASCII frame of the Debitek and JPC readers: SOH, "0", a command letter, STX, the
// data, ETX and the CRC-16 of all of these as four upper-case hexadecimal characters.
// The JPC form wraps the same frame, CRC included, in "[" and "]".
#pragma once

#include "FrameBuffer.h"

#include <optional>
#include <string_view>

namespace kxcard {

constexpr uint8_t kSoh = 0x01;

enum class CrcFrameForm { Plain, Bracketed };

// The frame; an overflowed one (never sent) when the data do not fit 255 bytes.
FrameBuffer CrcFrame(CrcFrameForm form, char command, std::string_view data);

// The data of `reply` when it is one whole reply to the command `letter` and nothing
// more: SOH, "0", that letter, STX, the data, ETX and the CRC of all these as four
// upper-case hexadecimal characters (readers answer in the plain form). None otherwise.
std::optional<std::string_view> CrcReplyData(std::string_view reply, char letter);

// The most data bytes a frame of this form is given: what fits 255 bytes with room for
// the zero byte that formatting the CRC writes after it.
constexpr size_t CrcFrameCapacity(CrcFrameForm form) {
    // SOH, "0", letter, STX, ETX, four CRC characters and their formatting's zero byte.
    return FrameBuffer::kCapacity - 10 - (form == CrcFrameForm::Bracketed ? 1 : 0);
}

}  // namespace kxcard
