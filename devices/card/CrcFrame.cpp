#include "CrcFrame.h"

#include "FrameCrc16.h"

#include <cstdio>

namespace kxcard {

FrameBuffer CrcFrame(CrcFrameForm form, char command, std::string_view data) {
    FrameBuffer frame;
    const bool bracketed = form == CrcFrameForm::Bracketed;
    if (bracketed) frame.Append('[');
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

}  // namespace kxcard
