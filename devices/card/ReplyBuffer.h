// The last reply a driver read, followed by a zero byte. A field counts only when the
// reply reaches it: bytes that an earlier, longer reply left in the buffer are never
// read as a status or a balance.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kxcard {

class ReplyBuffer {
public:
    static constexpr size_t kSize = 1024;

    void Clear() {
        length_ = 0;
        data_[0] = 0;
    }
    // Keeps at most kSize - 1 bytes, so the zero byte after them always fits.
    void Store(std::string_view bytes) {
        length_ = bytes.size() < kSize ? bytes.size() : kSize - 1;
        for (size_t i = 0; i < length_; ++i) data_[i] = static_cast<uint8_t>(bytes[i]);
        data_[length_] = 0;
    }

    size_t Length() const { return length_; }
    // The reply holds bytes up to and including `offset`.
    bool Reaches(size_t offset) const { return length_ > offset; }
    std::optional<uint8_t> Byte(size_t offset) const {
        if (!Reaches(offset)) return std::nullopt;
        return data_[offset];
    }
    // The reply as text: its bytes up to the first zero byte.
    std::string_view Text() const {
        size_t length = 0;
        while (length < length_ && data_[length] != 0) ++length;
        return {reinterpret_cast<const char*>(data_.data()), length};
    }
    // Every byte of the reply, zero bytes included.
    std::string_view All() const { return {reinterpret_cast<const char*>(data_.data()), length_}; }
    // At most `count` bytes from `offset` on, never past the reply's end.
    std::string_view Bytes(size_t offset, size_t count) const {
        if (offset >= length_) return {};
        const size_t left = length_ - offset;
        return {reinterpret_cast<const char*>(data_.data()) + offset, count < left ? count : left};
    }
    // Three bytes from `offset` on, high byte first.
    std::optional<uint32_t> Be24(size_t offset) const {
        if (!Reaches(offset + 2)) return std::nullopt;
        return static_cast<uint32_t>(data_[offset]) << 16 | static_cast<uint32_t>(data_[offset + 1]) << 8 |
               data_[offset + 2];
    }

private:
    std::array<uint8_t, kSize> data_{};
    size_t length_ = 0;
};

}  // namespace kxcard
