#include "AddressedFrame.h"

#include <com/Variant.h>

namespace kxcard {

void SumXorTrailer(FrameBuffer& frame) {
    unsigned sum = 0;
    for (size_t i = 0; i < frame.Length(); ++i) sum += frame.Data()[i];
    const auto high = static_cast<uint8_t>((sum >> 8) & 0xFF);
    const auto low = static_cast<uint8_t>(sum & 0xFF);
    uint8_t check = static_cast<uint8_t>(high ^ low);
    for (size_t i = 1; i < frame.Length(); ++i) check ^= frame.Data()[i];
    frame.Append({high, low, check});
}

FrameBuffer AddressedFrame(uint16_t unit, std::initializer_list<uint8_t> commandAndData) {
    FrameBuffer frame;
    frame.Append({kStx, static_cast<uint8_t>(unit >> 8), static_cast<uint8_t>(unit & 0xFF)});
    frame.Append(commandAndData);
    frame.Append(kEtx);
    SumXorTrailer(frame);
    return frame;
}

uint16_t UnitAddressFrom(const VARIANT& unitId) {
    if (unitId.vt == VT_EMPTY) return 1;
    com::Variant number;
    if (FAILED(VariantChangeType(&number, const_cast<VARIANT*>(&unitId), 0, VT_I2))) return 1;
    return static_cast<uint16_t>(number.iVal);
}

}  // namespace kxcard
