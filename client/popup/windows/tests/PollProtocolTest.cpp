// The byte-level pieces of the poll protocol, as tables.
#include "HttpStatus.h"
#include "PollProtocol.h"
#include "UserInfo.h"
#include "VLPopupModel.h"

#include <gtest/gtest.h>
#include <win/Text.h>

namespace {

// In these rows letters, digits and the characters - . _ * pass unchanged, a blank becomes + and
// other bytes become % with two uppercase hex digits. A literal + must therefore turn into %2B, or
// the receiver would read it as a blank. The work is done byte by byte: 0xE9 gives %E9, with no
// conversion to UTF-8 first.
TEST(PollProtocol, FormEncoding) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"patron", "patron"},
        {"LAB-07", "LAB-07"},
        {"a.b_c*d", "a.b_c*d"},
        {"two words", "two+words"},
        {"a&b=c", "a%26b%3Dc"},
        {"50%", "50%25"},
        {"a+b/c?d#e", "a%2Bb%2Fc%3Fd%23e"},
        {"\xE9t\xE9", "%E9t%E9"},  // bytes above 127
        {"~!", "%7E%21"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.out, FormEncode(c.in)) << c.in;
    // Null encodes like the empty text instead of failing.
    EXPECT_EQ("", FormEncode(nullptr));
}

// The accepted url stops before the path or query, and host and port are split out of it. Without
// a port the scheme decides: 7773 for https, 7768 for http. A port that is no number does not
// cause a refusal: ":abc" stays in the url and port becomes 0, so acceptance alone does not prove
// a usable port. An empty host is refused even when a port follows it.
TEST(PollProtocol, ServerURLs) {
    const struct {
        const char* text;
        bool accepted;
        const char* url;
        const char* host;
        int port;
        bool secure;
    } cases[] = {
        {"http://print.example:8080/path/x?q=1", true, "http://print.example:8080", "print.example", 8080, false},
        {"https://print.example", true, "https://print.example", "print.example", 7773, true},
        {"http://print.example", true, "http://print.example", "print.example", 7768, false},
        {"https://print.example?x=1", true, "https://print.example", "print.example", 7773, true},
        {"https://print.example:abc", true, "https://print.example:abc", "print.example", 0, true},
        {"HTTPS://print.example", false, "", "", 0, false},
        {"print.example", false, "", "", 0, false},
        {"http", false, "", "", 0, false},
        {"https:/", false, "", "", 0, false},
        {"", false, "", "", 0, false},
        {"https://:7773", false, "", "", 0, false},
        {"https:///path", false, "", "", 0, false},
    };
    for (const auto& c : cases) {
        ServerAddress address;
        // A wrong verdict ends the whole test here, because the fields below mean something only
        // when the text was accepted.
        ASSERT_EQ(c.accepted, ParseServerURL(c.text, &address)) << c.text;
        // What address holds after a refusal is left open, so the blank columns of those rows are
        // not compared.
        if (!c.accepted) continue;
        EXPECT_EQ(c.url, address.url) << c.text;
        EXPECT_EQ(c.host, address.host) << c.text;
        EXPECT_EQ(c.port, address.port) << c.text;
        EXPECT_EQ(c.secure, address.secure) << c.text;
    }
    ServerAddress address;
    EXPECT_FALSE(ParseServerURL(nullptr, &address));
}

// The values are positional: command, user, workstation, client and locationId, then six more
// names that stay empty. Reordering the members of PollFields would shift values silently, which
// the distinct values in the next test are there to catch.
PollFields Example(const char* locationId) {
    return PollFields{"take", "patron", "LAB-07", "12345patron", locationId, "", "", "", "", "", ""};
}

// Follows one set of fields from the encoded body to the finished request. The body's 178 bytes
// are stated twice, as its size and as Content-Length, so a change to Example or to a field name
// has to update both.
TEST(PollProtocol, BodyAndRequestBytes) {
    const std::string body = BuildPollBody(Example("Faculty"));
    EXPECT_EQ("command=take&user=patron&workstation=LAB-07&client=12345patron&locationId=Faculty&mypcname=&"
              "envisionwarename=&comprisecardno=&comprisesmartcardid=&netloanusername=&libkiusername=",
              body);
    EXPECT_EQ(178u, body.size());

    // An empty locationId drops the whole pair, name included, whereas the six other empty fields
    // above still send their name with nothing after the equals sign.
    EXPECT_EQ(std::string::npos, BuildPollBody(Example("")).find("locationId"));

    // A value of its own in every field: each name stands before its own value.
    const PollFields distinct{"register", "u1", "w2", "c3", "l4", "m5", "e6", "k7", "s8", "n9", "b10"};
    EXPECT_EQ("command=register&user=u1&workstation=w2&client=c3&locationId=l4&mypcname=m5&envisionwarename=e6&"
              "comprisecardno=k7&comprisesmartcardid=s8&netloanusername=n9&libkiusername=b10",
              BuildPollBody(distinct));

    // The empty line ends the headers and the body follows with nothing after it. A line break
    // added behind the body would make the length of 178 wrong.
    EXPECT_EQ("POST /clientpopupmessage/poll HTTP/1.0\r\n"
              "User-Agent: WebClient (Windows; ; 25.01.31)\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\n"
              "Content-Length: 178\r\n"
              "\r\n" +
                  body,
              BuildPollRequest(body));
}

// Nine of the eleven fields hold 255 ampersands. Each ampersand becomes %26, so a value grows from
// 255 to 765 bytes and the nine together to 6885. A buffer sized for the unescaped text would cut
// the body here.
TEST(PollProtocol, LongValuesAreNeverCut) {
    // Every field at its longest and fully escaped still arrives whole.
    const std::string worst(255, '&');
    PollFields fields{"register",    worst.c_str(), worst.c_str(), "1", worst.c_str(), worst.c_str(),
                      worst.c_str(), worst.c_str(), worst.c_str(), worst.c_str(), worst.c_str()};
    const std::string body = BuildPollBody(fields);
    size_t escapes = 0;
    // Stepping on by three skips the escape just counted. The separators between pairs are bare
    // ampersands, so only bytes from the values are counted.
    for (size_t at = body.find("%26"); at != std::string::npos; at = body.find("%26", at + 3)) ++escapes;
    EXPECT_EQ(9u * 255u, escapes);
    // The last pair must be whole and must end the body: 14 bytes of name and equals sign, then
    // 765 of value. Both a cut and stray bytes at the end would show.
    EXPECT_EQ("libkiusername=" + FormEncode(worst.c_str()), body.substr(body.rfind("libkiusername=")));
}

// The value runs from behind "X-client: " to the next line break or the end of the reply, so a
// blank inside it survives. A header with an empty value counts as found; id is empty in that case
// as well as when nothing is found, and only the return value tells the two apart.
TEST(PollProtocol, ClientIdHeader) {
    const struct {
        const char* reply;
        bool found;
        std::string id;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\nX-client: abc\r\n\r\n", true, "abc"},
        {"HTTP/1.0 200 OK\r\nX-client: abc", true, "abc"},
        {"HTTP/1.0 200 OK\nX-client: a b\n", true, "a b"},
        {"HTTP/1.0 200 OK\r\nx-client: abc\r\n", false, ""},  // case-sensitive
        {"HTTP/1.0 200 OK\r\n\r\n", false, ""},
        {"X-client: \r\n", true, ""},
    };
    for (const auto& c : cases) {
        // A new string for each row, so an id left from the row before cannot pass for this one's.
        std::string id;
        EXPECT_EQ(c.found, FindClientIdHeader(c.reply, &id)) << c.reply;
        EXPECT_EQ(c.id, id) << c.reply;
    }
    std::string id;
    // An id is capped at 63 characters: of the 100 sent the rest is dropped, and the call still
    // reports success.
    const std::string longReply = "X-client: " + std::string(100, 'z') + "\r\n";
    ASSERT_TRUE(FindClientIdHeader(longReply.c_str(), &id));
    EXPECT_EQ(std::string(63, 'z'), id);
}

// The status is the number between the first two blanks of the first line. If either blank is
// missing the answer is 505, which is why "HTTP/1.0 404" with the line end right behind it does
// not give 404. A word that is no number, or an empty first line, gives 0. With no line end in
// sight, 300 bytes give -3, while 255 are still read as a line and end at 505 for want of a blank.
TEST(PollProtocol, StatusLines) {
    const struct {
        std::string reply;
        int status;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", 200},
        {"HTTP/1.0 404\r\n\r\n", 505},
        {"HTTP/1.0 404 \r\n", 404},
        {"\r\nHTTP/1.0 200 OK", 0},
        {"\nHTTP/1.0 200 OK", 0},
        {std::string(300, 'H'), -3},
        {std::string(255, 'H'), 505},
        {"HTTP/1.0 500 Internal Server Error\r\n", 500},
        {"HTTP/1.0 abc def\r\n", 0},
        {"garbage", 505},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.status, ParseStatusLine(c.reply.data(), static_cast<int>(c.reply.size()))) << c.reply;
    }
}

// Two formats that differ in their delimiters. In the first, the number stands between the first
// two bars, and whatever follows the second bar is ignored. Both bars are required, but nothing
// needs to stand between them: "assign||PC1" is found with an empty number.
TEST(UserInfo, SamParsing) {
    const struct {
        const char* value;
        bool found;
        const char* number;
    } command[] = {
        {"assign|12345|PC1", true, "12345"},
        {"assign||PC1", true, ""},
        {"assign|12345", false, ""},
        {"no bars", false, ""},
        {"|a|b|c", true, "a"},
    };
    for (const auto& c : command) {
        std::string number;
        EXPECT_EQ(c.found, ParseSamCommand(c.value, &number)) << c.value;
        // After a failure the content of number is not pinned down, so callers should look at the
        // return value first.
        if (c.found) {
            EXPECT_EQ(c.number, number) << c.value;
        }
    }
    // Here the number stands between the first equals sign and the first blank, and both must be
    // present in that order. In "a=b=c d" the second equals sign belongs to the value, giving
    // "b=c".
    const struct {
        const char* value;
        bool found;
        const char* number;
    } params[] = {
        {"card=98765 other=1", true, "98765"},
        {"card= rest", true, ""},
        {"card=98765", false, ""},         // no blank: nothing
        {"card 98765=x y", false, ""},     // the only "=" after the first blank
        {"a=b=c d", true, "b=c"},
    };
    for (const auto& c : params) {
        std::string number;
        EXPECT_EQ(c.found, ParseSam10Params(c.value, &number)) << c.value;
        if (c.found) {
            EXPECT_EQ(c.number, number) << c.value;
        }
    }
}

TEST(VLPopupModel, AutoStartCommandQuotesThePath) {
    const struct {
        const wchar_t* path;
        const wchar_t* commandLine;
        const wchar_t* expected;  // null: the code page cannot carry the command
    } cases[] = {
        {L"C:\\Program Files\\Velmora\\vlwebclient.exe", L"\"C:\\Program Files\\Velmora\\vlwebclient.exe\" /NoTrayIcon",
         L"\"C:\\Program Files\\Velmora\\vlwebclient.exe\" /NoTrayIcon"},
        {L"C:\\Program Files\\Velmora\\vlwebclient.exe", L"vlwebclient.exe /ZTR https://a b",
         L"\"C:\\Program Files\\Velmora\\vlwebclient.exe\" /ZTR https://a b"},
        {L"C:\\v\\vlwebclient.exe", L"vlwebclient", L"\"C:\\v\\vlwebclient.exe\""},
        {L"C:\\v\\vlwebclient.exe", L"  \"vlwebclient\"   /LocationID x", L"\"C:\\v\\vlwebclient.exe\" /LocationID x"},
        // Read wide and written exactly, or not at all: a look-alike path ("Lukasz", a
        // reverse solidus for U+FF3C) would start another program at login.
        {L"C:\\Users\\Ren\u00E9\\vlwebclient.exe", L"vlwebclient.exe /LocationID Caf\u00E9",
         L"\"C:\\Users\\Ren\u00E9\\vlwebclient.exe\" /LocationID Caf\u00E9"},
        {L"C:\\Users\\\u0141ukasz\\vlwebclient.exe", L"vlwebclient.exe", nullptr},
        {L"C:\\v\\vlwebclient.exe", L"vlwebclient.exe /ZTR https://ztr\uFF3Cx", nullptr},
        {L"C:\\v\\vlwebclient.exe", L"C:\\\u0100\\vlwebclient.exe /NoTrayIcon",
         L"\"C:\\v\\vlwebclient.exe\" /NoTrayIcon"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> command = AutoStartCommand(c.path, c.commandLine);
        // Printed as an escaped literal, so a failure message stays readable whatever the
        // console's code page.
        const std::string line = testing::PrintToString(std::wstring(c.commandLine));
        if (!c.expected) {
            EXPECT_FALSE(command.has_value()) << line << " gave " << command.value_or("");
        } else {
            // Must stop the test when there is no command, because the next line dereferences it.
            ASSERT_TRUE(command.has_value()) << line;
            // Comparing after conversion back to wide text reveals a character that was swapped
            // for a similar one on the way.
            EXPECT_EQ(std::wstring(c.expected), win::ToWide(*command)) << line;
        }
    }
}

TEST(VLPopupModel, SetServer) {
    const struct {
        const char* text;
        const char* server;
    } cases[] = {
        {"print-1.lib.example", "https://print-1.lib.example:7773"},
        {"https://print.example/", "https://print.example"},
        {"https://print.example ", "https://print.example"},
        {"https://print.example//", "https://print.example/"},  // one character only
        {"print.example:7773", "print.example:7773"},          // the colon makes it no bare host
        {"http://print.example", "http://print.example"},
        {"", ""},
        {"a b", "a b"},
    };
    for (const auto& c : cases) {
        VLPopupModel model;
        model.SetServer(c.text);
        EXPECT_STREQ(c.server, model.GetServer()) << c.text;
    }
    VLPopupModel model;
    model.SetServer("https://keep");
    // Null means no change, so the address set before survives.
    model.SetServer(nullptr);
    EXPECT_STREQ("https://keep", model.GetServer());
}

}  // namespace
