/*
 * Frames server replies and builds the message text with functions that keep no state between
 * calls. For input, FindFinalLine locates the line that ends a reply and ReplyDigit reads that
 * line's first digit; for output, MessageData writes the headers and passes the body through
 * StuffedBody.
 */
#include "SmtpMessage.h"

namespace kestrine::smtp {

std::optional<FinalLine> FindFinalLine(std::string_view received) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = received.find('\n', start);
        if (lf == std::string_view::npos) return std::nullopt;
        std::string_view line = received.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // "NNN-text" announces more lines; anything else ends the reply, so that a
        // server that answers in another form is not waited on for ever.
        const bool continued = line.size() >= 4 && line[3] == '-';
        // For "250-a\r\n250 ok\r\n" the first line continues and the second gives start 7 and end
        // 15.
        if (!continued) return FinalLine{start, lf + 1};
        start = lf + 1;
    }
}

int ReplyDigit(std::string_view received, const FinalLine& line) {
    const char first = line.start < line.end ? received[line.start] : '\0';
    return first >= '0' && first <= '9' ? first - '0' : 0;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

std::string StuffedBody(std::string_view body) {
    std::string out;
    out.reserve(body.size() + body.size() / 32 + 2);
    bool lineStart = true;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            // The LF of a pair is skipped, or it would count as a second break: "a\r\n.b" becomes
            // "a\r\n..b".
            if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.') out += '.';
        out += c;
        lineStart = false;
    }
    return out;
}

namespace {

void AddHeader(std::string& out, std::string_view name, const std::string& value) {
    if (value.empty()) return;
    out.append(name).append(value).append("\r\n");
}

}  // namespace

std::string MessageData(const MessageText& message) {
    std::string out;
    AddHeader(out, "From: ", message.from);
    AddHeader(out, "To: ", message.to);
    AddHeader(out, "Cc: ", message.cc);
    AddHeader(out, "Subject: ", message.subject);
    if (!message.body.empty()) {
        out += "\r\n";
        out += StuffedBody(message.body);
    }
    // The leading CR LF ends the body's last line or, without a body, forms the blank line after
    // the headers. A body that already ends in a break gains an empty line.
    out += "\r\n.\r\n";
    return out;
}

}  // namespace kestrine::smtp
