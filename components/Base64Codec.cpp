/*
 * Turns bytes into Base64 lines and back, in pieces of any size. Both directions collect an
 * incomplete group in `group_` and `count_` and carry it to the next call, so one codec object
 * must finish one direction before it starts the other. Encode also carries `column_`, which
 * places line ends across calls. Output is sized for the worst case first, written through a raw
 * pointer and then cut to what was used.
 */
#include "Base64Codec.h"

#include "WholeText.h"

#include <array>

namespace kestrine {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kLineLength = 72;
constexpr unsigned char kPadding = 64;  // "=" in the reverse table
constexpr unsigned char kForeign = 127;

// Built at compile time. Entries 0 to 63 are digit values; the two markers lie above them, so
// Decode can tell all three kinds apart by one lookup.
constexpr std::array<unsigned char, 256> ReverseTable() {
    std::array<unsigned char, 256> table{};
    for (auto& entry : table) entry = kForeign;
    for (unsigned char i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    table['='] = kPadding;
    return table;
}
constexpr std::array<unsigned char, 256> kReverse = ReverseTable();

}  // namespace

// Needs room for 6 characters at `p`. Example: bytes 77, 97, 110 split into the 6-bit values 19,
// 22, 5, 46, giving "TWFu".
void Base64Codec::EncodeGroup(const unsigned char* b, char*& p) {
    p[0] = kAlphabet[b[0] >> 2];
    p[1] = kAlphabet[((b[0] & 0x03) << 4) | (b[1] >> 4)];
    p[2] = kAlphabet[((b[1] & 0x0F) << 2) | (b[2] >> 6)];
    p[3] = kAlphabet[b[2] & 0x3F];
    p += 4;
    column_ += 4;
    // A full line ends at once, even when no more input follows.
    if (column_ >= kLineLength) {
        *p++ = '\r';
        *p++ = '\n';
        column_ = 0;
    }
}

void Base64Codec::Encode(std::string_view bytes, std::string& out) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t left = bytes.size();
    // Fills up the group left by the previous call; it must go out before the new bytes to keep
    // their order.
    while (count_ > 0 && count_ < 3 && left > 0) {
        group_[count_++] = *in++;
        --left;
    }
    const size_t groups = (count_ == 3 ? 1 : 0) + left / 3;
    const size_t start = out.size();
    // A line holds 72 / 4 = 18 groups. The extra line end covers a line already begun by an
    // earlier call: 1 group written at column 68 still completes a line.
    out.resize(start + groups * 4 + (groups / (kLineLength / 4) + 1) * 2);
    char* p = &out[start];
    if (count_ == 3) {
        EncodeGroup(group_, p);
        count_ = 0;
    }
    for (; left >= 3; left -= 3, in += 3) EncodeGroup(in, p);
    out.resize(static_cast<size_t>(p - out.data()));
    // At most 2 bytes are left here, and `count_` is 0 whenever there are some.
    for (; left > 0; --left) group_[count_++] = *in++;
}

size_t Base64Codec::EncodedRoom(size_t size) {
    const size_t groups = size / 3 + 1;
    return groups * 4 + (groups / (kLineLength / 4) + 1) * 2;
}

void Base64Codec::FinishEncoding(std::string& out) {
    if (count_ == 0) return;
    // Zeros replace stale bytes, since the last digit takes bits from the byte after it. A lone
    // byte 77 gives "TQ==".
    for (int i = count_; i < 3; ++i) group_[i] = 0;
    const unsigned char* b = group_;
    const char text[4] = {kAlphabet[b[0] >> 2], kAlphabet[((b[0] & 0x03) << 4) | (b[1] >> 4)],
                          count_ == 1 ? '=' : kAlphabet[((b[1] & 0x0F) << 2) | (b[2] >> 6)], '='};
    out.append(text, 4);  // no line end after the last group
    column_ += 4;
    count_ = 0;
}

void Base64Codec::Decode(std::string_view text, std::string& out) {
    const size_t start = out.size();
    // Up to 3 characters may be waiting from before, hence the one group more than size / 4.
    out.resize(start + DecodedRoom(text.size()));
    char* p = &out[start];
    for (const char c : text) {
        const unsigned char value = kReverse[static_cast<unsigned char>(c)];
        if (value == kForeign) continue;  // line ends and foreign bytes alike
        group_[count_++] = value;
        if (count_ < 4) continue;
        count_ = 0;
        const unsigned char* g = group_;
        // Padding ends the group's output early: "TQ==" yields only byte 77. Decoding then goes on
        // with the next group, so joined Base64 texts decode in turn.
        if (g[0] == kPadding || g[1] == kPadding) continue;
        *p++ = static_cast<char>((g[0] << 2) | (g[1] >> 4));
        if (g[2] == kPadding) continue;
        *p++ = static_cast<char>((g[1] << 4) | (g[2] >> 2));
        if (g[3] == kPadding) continue;
        *p++ = static_cast<char>((g[2] << 6) | g[3]);
    }
    out.resize(static_cast<size_t>(p - out.data()));
}

std::string EncodeBase64(std::string_view bytes) { return EncodeWhole<Base64Codec>(bytes); }

std::string DecodeBase64(std::string_view text) { return DecodeWhole<Base64Codec>(text); }

}  // namespace kestrine
