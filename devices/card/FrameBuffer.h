// One device frame under construction: at most 255 bytes. An append that does not fit
// is dropped and marks the frame as overflowed, and an overflowed frame is never sent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace kxcard {

// The start and end bytes that frame the readers' commands.
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;

class FrameBuffer {
public:
    static constexpr size_t kCapacity = 255;

    void Append(uint8_t byte) {
        if (length_ < kCapacity)
            data_[length_++] = byte;
        else
            overflowed_ = true;
    }
    void Append(std::initializer_list<uint8_t> bytes) {
        for (uint8_t byte : bytes) Append(byte);
    }

    const uint8_t* Data() const { return data_.data(); }
    size_t Length() const { return length_; }
    bool Overflowed() const { return overflowed_; }

private:
    std::array<uint8_t, kCapacity> data_{};
    size_t length_ = 0;
    bool overflowed_ = false;
};

}  // namespace kxcard
