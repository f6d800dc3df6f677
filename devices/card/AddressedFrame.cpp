/*
 * Builds command frames for a unit on an addressed line and checks the replies against the same
 * layout: STX, two address bytes with the high one first, the body, ETX and three check bytes. One
 * trailer calculation serves both directions.
 */
#include "AddressedFrame.h"

#include <com/Variant.h>

#include <array>

namespace kxcard {
namespace {

constexpr size_t kTrailerLength = 3;

// The sum (high byte, low byte) and XOR that follow these bytes, which end with the ETX.
std::array<uint8_t, kTrailerLength> Trailer(const uint8_t* bytes, size_t length) {
    unsigned sum = 0;
    for (size_t i = 0; i < length; ++i) sum += bytes[i];
    const auto high = static_cast<uint8_t>((sum >> 8) & 0xFF);
    const auto low = static_cast<uint8_t>(sum & 0xFF);
    // The check byte covers both sum bytes but leaves out the first frame byte, which the sum
    // includes. Bytes 02 00 01 21 03 give the trailer 00 27 04.
    uint8_t check = static_cast<uint8_t>(high ^ low);
    for (size_t i = 1; i < length; ++i) check ^= bytes[i];
    return {high, low, check};
}

}  // namespace

void SumXorTrailer(FrameBuffer& frame) {
    const auto trailer = Trailer(frame.Data(), frame.Length());
    frame.Append({trailer[0], trailer[1], trailer[2]});
}

FrameBuffer AddressedFrame(uint16_t unit, std::initializer_list<uint8_t> commandAndData) {
    FrameBuffer frame;
    frame.Append({kStx, static_cast<uint8_t>(unit >> 8), static_cast<uint8_t>(unit & 0xFF)});
    frame.Append(commandAndData);
    frame.Append(kEtx);
    SumXorTrailer(frame);
    return frame;
}

bool IsWholeAddressedReply(std::string_view reply, uint16_t unit, size_t lastField) {
    constexpr size_t kBodyAt = 3;
    const auto* bytes = reinterpret_cast<const uint8_t*>(reply.data());
    // STX, the address, at least the fields up to `lastField`, ETX and the trailer.
    if (lastField < kBodyAt || reply.size() < lastField + 2 + kTrailerLength) return false;
    // Counting from the end keeps a data byte equal to ETX from being taken for the terminator.
    // With lastField 3, the shortest reply has 8 bytes and its ETX at index 4.
    const size_t etxAt = reply.size() - kTrailerLength - 1;
    if (bytes[0] != kStx || bytes[etxAt] != kEtx) return false;
    if (bytes[1] != static_cast<uint8_t>(unit >> 8) || bytes[2] != static_cast<uint8_t>(unit & 0xFF)) return false;
    const auto trailer = Trailer(bytes, etxAt + 1);
    for (size_t i = 0; i < kTrailerLength; ++i)
        if (bytes[etxAt + 1 + i] != trailer[i]) return false;
    return true;
}

uint16_t UnitAddressFrom(const VARIANT& unitId) {
    if (unitId.vt == VT_EMPTY) return 1;
    com::Variant number;
    // Text such as "12" converts, while a value beyond the signed 16-bit range, such as 40000,
    // fails and gives address 1.
    if (FAILED(VariantChangeType(&number, const_cast<VARIANT*>(&unitId), 0, VT_I2))) return 1;
    return static_cast<uint16_t>(number.iVal);
}

}  // namespace kxcard
