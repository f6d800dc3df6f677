// The frame envelope of the readers on an addressed line (ACT350, ZEL1): STX, the
// 16-bit unit address high byte first, command and data, ETX, the 16-bit sum of every
// byte so far (high byte first) and the XOR of every byte after the STX, sum included.
#pragma once

#include "FrameBuffer.h"

#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace kxcard {

// The largest value of a 3-byte (24-bit) field of a frame.
constexpr uint32_t kLargestField = 0xFFFFFF;

// Appends the sum and the XOR to a frame that ends with its ETX.
void SumXorTrailer(FrameBuffer& frame);

FrameBuffer AddressedFrame(uint16_t unit, std::initializer_list<uint8_t> commandAndData);

// Whether `reply` is one whole frame of this envelope from `unit` and nothing more (sum
// and XOR right) whose command and data reach offset `lastField`: a reply whose fields
// can be trusted to answer the frame just written.
bool IsWholeAddressedReply(std::string_view reply, uint16_t unit, size_t lastField);

// The unit address a `UnitID` parameter names: its value as a 16-bit signed number
// (258 is 0x0102, -1 is 0xFFFF); 1 when it is missing (Empty) or is no such number.
uint16_t UnitAddressFrom(const VARIANT& unitId);

}  // namespace kxcard
