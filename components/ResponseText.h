// A response body taken apart for a script: line by line, or as HTML tags and text runs,
// through a read buffer that a source fills.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kestrine {

class ResponseBuffer {
public:
    static constexpr std::size_t kSize = 4096;
    // Fills `buffer` with up to `capacity` bytes; false when the read failed, true with
    // 0 bytes at the end of the data.
    using Source = std::function<bool(char* buffer, std::size_t capacity, std::size_t& got)>;

    enum class Take { Byte, End, Failed };

    void Reset() { position_ = length_ = 0; }
    Take Next(const Source& source, char& byte);
    // The bytes read from the source and not yet taken.
    std::string_view Unread() const { return std::string_view(bytes_ + position_, length_ - position_); }
    // Returns the last byte taken, for the next Next.
    void PutBack() {
        if (position_ > 0) --position_;
    }

private:
    char bytes_[kSize];
    std::size_t position_ = 0;
    std::size_t length_ = 0;
};

struct Piece {
    std::string bytes;
    bool ended = false;   // the data ended while this piece was read
    bool failed = false;  // a read failed; `bytes` holds what came before it
};

// Up to and with the next LF (a CR before it kept), at most 4,096 bytes.
Piece ReadLine(ResponseBuffer& buffer, const ResponseBuffer::Source& source);

// The next tag (comments whole) or text run, at most 4,096 bytes; CRs are dropped, a line
// break inside a tag becomes one space, and an LF that directly follows a tag is dropped.
Piece ReadElement(ResponseBuffer& buffer, const ResponseBuffer::Source& source, bool previousWasTag,
                  bool& isTag);

}  // namespace kestrine
