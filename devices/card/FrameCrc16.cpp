/*
 * Computes the frame checksum one byte at a time, high bit first, from a 256-entry table built at
 * compile time.
 */
#include "FrameCrc16.h"

#include <array>

namespace kxcard {
namespace {

constexpr std::array<uint16_t, 256> MakeTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        // Bits shifted beyond bit 15 stay in the wider crc; only bit 15 is tested, and the cast
        // below drops the rest.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        table[i] = static_cast<uint16_t>(crc);
    }
    return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

}  // namespace

uint16_t FrameCrc16(const uint8_t* bytes, size_t length) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ bytes[i]) & 0xFF]);
    // With length 0 the loop reads nothing and this gives 0.
    return static_cast<uint16_t>(crc ^ 0xFFFF);
}

}  // namespace kxcard
