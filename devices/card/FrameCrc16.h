// The CRC that some readers' frames carry: CRC-16/GENIBUS (polynomial 0x1021, initial
// value 0xFFFF, no reflection, result complemented; "123456789" gives 0xD64E).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kxcard {

uint16_t FrameCrc16(const uint8_t* bytes, size_t length);

}  // namespace kxcard
