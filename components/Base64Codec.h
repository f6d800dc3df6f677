// Base64 (RFC 2045 alphabet) as a streaming codec: lines of 72 characters ending in
// CR LF; the decoder skips every byte outside the alphabet and drops a truncated group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrine {

class Base64Codec {
public:
    // Appends the text of `bytes` to `out`; a group of fewer than 3 bytes waits for more.
    void Encode(std::string_view bytes, std::string& out);
    // Appends the waiting group padded with "=" (no line end follows).
    void FinishEncoding(std::string& out);

    // Appends the bytes that `text` decodes to; an unfinished group of 4 waits for more.
    void Decode(std::string_view text, std::string& out);
    // Drops an unfinished group.
    void FinishDecoding() { count_ = 0; }

    // Room for the whole output of a text of `size` bytes (encoded) or characters
    // (decoded), to be reserved when the text is given in pieces.
    static size_t EncodedRoom(size_t size);
    static size_t DecodedRoom(size_t size) { return (size / 4 + 1) * 3; }

private:
    void EncodeGroup(const unsigned char* bytes, char*& out);

    int32_t column_ = 0;
    unsigned char group_[4] = {};
    int count_ = 0;
};

// One-call forms for a whole text.
std::string EncodeBase64(std::string_view bytes);
std::string DecodeBase64(std::string_view text);

}  // namespace kestrine
