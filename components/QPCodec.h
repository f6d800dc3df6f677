// Quoted-printable as a streaming codec: lines end in a bare LF, a soft break "=" LF
// ends every line longer than 72 columns and closes the text, and "." at the start of
// a line is escaped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrine {

class QPCodec {
public:
    void Encode(std::string_view bytes, std::string& out);
    // Closes an unfinished line with a soft break.
    void FinishEncoding(std::string& out);

    // Soft breaks ("=" LF, "=" CR LF) vanish; an escape that decodes to CR is dropped.
    void Decode(std::string_view text, std::string& out);
    // Drops an unfinished escape.
    void FinishDecoding() { escape_ = 0; }

    // Room for the output of a text of `size` bytes (encoded) or characters (decoded),
    // to be reserved when the text is given in pieces: enough for plain text, grown for
    // more escapes.
    static size_t EncodedRoom(size_t size) { return size + size / 4 + 8; }
    static size_t DecodedRoom(size_t size) { return size; }

private:
    // Encoder: the soft-break "=" does not count as a column.
    int32_t column_ = 0;
    unsigned char last_ = 0;  // 0: neither SPACE nor TAB
    // Decoder: 0 outside an escape, 1 after "=", 2 after its first digit.
    int escape_ = 0;
    unsigned char firstDigit_ = 0;
};

std::string EncodeQuotedPrintable(std::string_view bytes);
std::string DecodeQuotedPrintable(std::string_view text);

}  // namespace kestrine
