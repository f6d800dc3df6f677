// The bytes of an SMTP dialogue, apart from the socket that carries them: the reply
// framing and the message text that follows DATA.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrine::smtp {

// Where a reply's final line lies in the bytes received so far: the first line whose
// code is followed by a space or by the line's end rather than by "-". `end` is one past
// its LF. None while the final line has not arrived whole.
struct FinalLine {
    std::size_t start;
    std::size_t end;
};
std::optional<FinalLine> FindFinalLine(std::string_view received);

// The first character of the final line as a number when it is a digit, else 0.
int ReplyDigit(std::string_view received, const FinalLine& line);

bool HasLineBreak(std::string_view text);

// The body as sent after the headers: every bare CR or LF made a CR LF pair, then every
// "." that begins the text or a line doubled, so that no line of the body can read as
// the end of data. Linear in the body's size.
std::string StuffedBody(std::string_view body);

struct MessageText {
    std::string from;
    std::string to;  // the To list's text form
    std::string cc;  // the Cc list's text form
    std::string subject;
    std::string body;
};

// Everything sent after DATA was accepted, up to and with the end-of-data line. Empty
// values write no header; the Bcc recipients have none.
std::string MessageData(const MessageText& message);

}  // namespace kestrine::smtp
