/*
 * Cuts a response into lines or HTML elements, byte by byte. Next hands out buffered bytes and
 * calls the source only when none are left. Both readers stop at their terminator, at the size
 * limit, at the end of the data or at a failed read, and return what they have with the matching
 * flag. Unused bytes stay in the buffer, so the next call continues where this one stopped.
 */
#include "ResponseText.h"

namespace kestrine {

ResponseBuffer::Take ResponseBuffer::Next(const Source& source, char& byte) {
    // After a failure or the end the positions are equal, so a further call asks the source again.
    if (position_ == length_) {
        std::size_t got = 0;
        if (!source(bytes_, kSize, got)) return Take::Failed;
        position_ = 0;
        // A count above the capacity is cut, so reading stays inside the buffer.
        length_ = got < kSize ? got : kSize;
        if (length_ == 0) return Take::End;
    }
    byte = bytes_[position_++];
    return Take::Byte;
}

namespace {

constexpr std::size_t kLimit = ResponseBuffer::kSize;

bool EndsWith(const std::string& text, const char* tail, std::size_t length) {
    return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

}  // namespace

Piece ReadLine(ResponseBuffer& buffer, const ResponseBuffer::Source& source) {
    Piece piece;
    char byte = 0;
    while (piece.bytes.size() < kLimit) {
        const auto taken = buffer.Next(source, byte);
        if (taken != ResponseBuffer::Take::Byte) {
            (taken == ResponseBuffer::Take::End ? piece.ended : piece.failed) = true;
            break;
        }
        piece.bytes += byte;
        if (byte == '\n') break;
    }
    return piece;
}

Piece ReadElement(ResponseBuffer& buffer, const ResponseBuffer::Source& source, bool previousWasTag,
                  bool& isTag) {
    Piece piece;
    std::string& out = piece.bytes;
    isTag = false;
    int commentDepth = 0;
    char byte = 0;
    while (out.size() < kLimit) {
        const auto taken = buffer.Next(source, byte);
        if (taken != ResponseBuffer::Take::Byte) {
            (taken == ResponseBuffer::Take::End ? piece.ended : piece.failed) = true;
            break;
        }
        if (byte == '<') {
            if (out.empty()) {
                isTag = true;
                out += byte;
                continue;
            }
            if (!isTag) buffer.PutBack();  // the start of the next element
            break;                         // in a tag: the tag ends, the "<" is dropped
        }
        if (byte == '\r') continue;
        // Since the text stays empty, several LFs in a row are dropped, not just one.
        if (byte == '\n' && previousWasTag && out.empty()) continue;
        if (byte == '\n' && isTag) {
            if (out.back() != ' ') out += ' ';
        } else {
            out += byte;
        }
        if (EndsWith(out, "<!--", 4)) ++commentDepth;
        // A stray "-->" outside any comment must not keep the tag open to the limit.
        if (EndsWith(out, "-->", 3) && commentDepth > 0) --commentDepth;
        // Tested after the depth is lowered, so the ">" of "-->" ends the tag, while the one in
        // "<!-- a > b" does not.
        if (isTag && byte == '>' && commentDepth == 0) break;
        if (!isTag && byte == '\n') break;
    }
    return piece;
}

}  // namespace kestrine
