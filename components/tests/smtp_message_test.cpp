// The mailer's wire texts as tables: reply framing, body stuffing and the message layout.
#include "SmtpMessage.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestrine::smtp;

TEST(SmtpReply, FinalLineIsTheFirstWithoutAHyphen) {
    // The end is the offset just past the final line's LF: "220-one\r\n220 two\r\n" gives 9 + 9 =
    // 18. Bytes behind it belong to the next reply. The digit is 0 when the line does not start
    // with one.
    struct Case {
        std::string received;
        bool complete;
        std::size_t end;
        int digit;
    } cases[] = {
        {"220 ready\r\n", true, 11, 2},
        {"220 ready", false, 0, 0},
        {"25", false, 0, 0},
        {"220-one\r\n", false, 0, 0},
        {"220-one\r\n220-two\r\n", false, 0, 0},
        {"220-one\r\n220 two\r\n", true, 18, 2},
        {"220-one\r\n550 two\r\n250 next\r\n", true, 18, 5},
        {"354\r\n", true, 5, 3},
        {"ok\r\n", true, 4, 0},
        {"\r\n", true, 2, 0},
        {"250 bare lf\n", true, 12, 2},
    };
    for (const Case& c : cases) {
        const auto line = FindFinalLine(c.received);
        ASSERT_EQ(line.has_value(), c.complete) << c.received;
        // Incomplete replies have no line to look into; their end and digit in the table are
        // unused.
        if (!line) continue;
        EXPECT_EQ(line->end, c.end) << c.received;
        EXPECT_EQ(ReplyDigit(c.received, *line), c.digit) << c.received;
    }
}

// The order matters: in "a\r.\rb" the dot starts a line only once the lone CR has become CR LF,
// and only then is it doubled.
TEST(SmtpBody, LineEndsMadeCrLfThenDotsDoubled) {
    const struct {
        std::string body;
        std::string sent;
    } cases[] = {
        {"plain", "plain"},
        {".", ".."},
        {".starts", "..starts"},
        {"a\r\n.\r\nb", "a\r\n..\r\nb"},
        {"a\n.\nb", "a\r\n..\r\nb"},
        {"a\r.\rb", "a\r\n..\r\nb"},
        {"a\n\r.b", "a\r\n\r\n..b"},
        {"mid.dle.", "mid.dle."},
        {"..", "..."},
        {"end\r\n", "end\r\n"},
        {"\r\n\r\n", "\r\n\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(StuffedBody(c.body), c.sent) << c.body;
}

TEST(SmtpMessageData, HeadersOnlyForValuesGiven) {
    // With no headers and no body, one CR LF serves both as the blank line and as the break before
    // the final dot.
    EXPECT_EQ(MessageData({}), "\r\n.\r\n");
    EXPECT_EQ(MessageData({"f@x", "a;b;", "c;", "Hi", "Body"}),
              "From: f@x\r\nTo: a;b;\r\nCc: c;\r\nSubject: Hi\r\n\r\nBody\r\n.\r\n");
    // The body "." goes out as "..", or the server would take it for the end of the message.
    EXPECT_EQ(MessageData({"", "a;", "", "", "."}), "To: a;\r\n\r\n..\r\n.\r\n");
}

TEST(SmtpHeaders, LineBreaksFound) {
    EXPECT_FALSE(HasLineBreak("a@b <c>"));
    EXPECT_TRUE(HasLineBreak("a\rb"));
    EXPECT_TRUE(HasLineBreak("a\nb"));
}
