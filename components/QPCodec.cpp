/*
 * Encodes bytes as quoted-printable text and decodes it again, one byte at a time, so that the
 * input can be cut into pieces at any point. Between calls the encoder keeps the column and the
 * last character written, the decoder the stage of an open escape; neither touches the other's
 * state. FinishEncoding belongs after the last piece, since only then is it known that a line
 * stays unfinished.
 */
#include "QPCodec.h"

#include "WholeText.h"

namespace kestrine {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr int32_t kLineLength = 72;
constexpr unsigned char kLineFeed = '\n';

// A character that is no hex digit gives 127 instead of an error, so decoding never stops on it.
unsigned char HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
    return 127;
}

}  // namespace

void QPCodec::Encode(std::string_view bytes, std::string& out) {
    out.reserve(out.size() + EncodedRoom(bytes.size()));
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == kLineFeed) {
            // White space before a line end would be lost in transport: keep it with a soft break.
            if (last_ == ' ' || last_ == '\t') out += "=\n";
            out += '\n';
            column_ = 0;
            last_ = kLineFeed;
        } else if ((b == '\t' || (b >= 0x20 && b <= 0x7E)) && b != '=' && !(b == '.' && column_ == 0)) {
            out += c;
            last_ = b;
            ++column_;
        } else {
            out += '=';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
            column_ += 3;
            last_ = 0;
        }
        // Tested after a whole character, so an escape is never split: one that starts at column
        // 72 ends at 75, and the break follows it.
        if (column_ > kLineLength) {
            out += "=\n";
            column_ = 0;
            // A blank just before this break is already protected; an LF that comes next must not
            // add a second one.
            last_ = kLineFeed;
        }
    }
}

void QPCodec::FinishEncoding(std::string& out) {
    if (column_ != 0) out += "=\n";
    column_ = 0;
    last_ = kLineFeed;
}

void QPCodec::Decode(std::string_view text, std::string& out) {
    out.reserve(out.size() + DecodedRoom(text.size()));
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (escape_ == 0) {
            if (b == '=')
                escape_ = 1;
            else
                out += c;
        } else if (b == kLineFeed) {
            escape_ = 0;  // a soft line break
        } else if (escape_ == 1) {
            // The CR of "=" CR LF lands here as a first digit; the LF then ends the escape and
            // nothing is written.
            firstDigit_ = HexValue(b);
            escape_ = 2;
        } else {
            const auto value = static_cast<unsigned char>((firstDigit_ << 4) | HexValue(b));
            if (value != '\r') out += static_cast<char>(value);
            escape_ = 0;
        }
    }
}

std::string EncodeQuotedPrintable(std::string_view bytes) { return EncodeWhole<QPCodec>(bytes); }

std::string DecodeQuotedPrintable(std::string_view text) { return DecodeWhole<QPCodec>(text); }

}  // namespace kestrine
