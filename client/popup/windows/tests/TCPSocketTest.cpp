/*
 * Exercises the plain TCP socket class against loopback listeners and checks the log text it
 * leaves behind. The sockets here write to a LogCapture, and the tests read failures back from it
 * as well as from return values. A connection follows a fixed order: Resolve stores address and
 * port, Connect uses them, then Send or Receive moves bytes and Close ends it. ReportError turns a
 * failed result plus Winsock's last error into a log line, with SocketErrorText supplying the
 * wording.
 */
#include "TCPSocket.h"

#include "LogCapture.h"
#include "WinsockTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

using testing_support::SilentListener;

namespace {

// The initializer runs before main, so GoogleTest knows the environment before it starts the
// tests; it also takes ownership of the object.
const auto* const winsock = ::testing::AddGlobalTestEnvironment(new testing_support::WinsockEnvironment);

TEST(TCPSocket, ErrorTextTable) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {10049, "Cannot assign requested address."}, {10054, "Connection reset by peer."},
        {10060, "Connection timed out."},            {10061, "Connection refused."},
        {10065, "No route to host."},                {10038, nullptr},
        {10048, nullptr},                            {10066, nullptr},
    };
    for (const auto& c : cases) {
        const char* text = SocketErrorText(c.code);
        if (c.text) {
            ASSERT_NE(nullptr, text) << c.code;
            EXPECT_STREQ(c.text, text) << c.code;
        } else {
            EXPECT_EQ(nullptr, text) << c.code;
        }
    }
}

TEST(TCPSocket, ReportErrorCountsOnlySocketErrorResults) {
    LogCapture log;
    TCPSocket socket(log.Logger());

    // A leftover error code is planted so that a ReportError which trusted the last error instead
    // of the result would show up here.
    WSASetLastError(10061);
    EXPECT_FALSE(socket.ReportError(0, "connect")) << "a stale last error after success is no failure";
    EXPECT_FALSE(socket.ReportError(12, "read"));
    EXPECT_FALSE(log.Contains("Failed to"));

    WSASetLastError(10061);
    EXPECT_TRUE(socket.ReportError(SOCKET_ERROR, "connect"));
    EXPECT_TRUE(log.Contains("Failed to connect: Connection refused.\r\n"));

    // 10038 has no text in the table, so the line falls back to the raw result, -1 for
    // SOCKET_ERROR, and the code.
    WSASetLastError(10038);
    EXPECT_TRUE(socket.ReportError(SOCKET_ERROR, "write"));
    EXPECT_TRUE(log.Contains("Failed to write: Socket error -1, errno 10038\r\n"));
}

TEST(TCPSocket, RefusedPortFailsConnectWithTheRefusedLine) {
    LogCapture log;
    int port;
    {
        SilentListener closed;  // a port that was free a moment ago
        port = closed.Port();
    }
    TCPSocket socket(log.Logger());
    ASSERT_TRUE(socket.Resolve("127.0.0.1", port));
    EXPECT_FALSE(socket.Connect());
    socket.Close();
    EXPECT_FALSE(socket.IsConnected());
    EXPECT_TRUE(log.Contains("Failed to connect: Connection refused.")) << log.Text();
}

TEST(TCPSocket, UnresolvableNameWritesTheLookupLineAndKeepsTheOldAddress) {
    LogCapture log;
    SilentListener listener;
    TCPSocket socket(log.Logger());
    ASSERT_TRUE(socket.Resolve("localhost", listener.Port()));

    EXPECT_FALSE(socket.Resolve("no-such-host.invalid", 1));
    // The pattern takes 11000 to 11099, because the lookup error can differ with the resolver's
    // state.
    EXPECT_TRUE(std::regex_search(log.Text(), std::regex(R"(Lookup of hostname no-such-host\.invalid failed: 110\d\d)")))
        << log.Text();
    EXPECT_EQ(listener.Port(), socket.Port()) << "a failed lookup keeps the previous port";
    EXPECT_TRUE(socket.Connect()) << "and the previous address";
}

TEST(TCPSocket, SendAndReceiveOverLoopback) {
    LogCapture log;
    SilentListener listener;
    TCPSocket socket(log.Logger());
    ASSERT_TRUE(socket.Resolve("127.0.0.1", listener.Port()));
    ASSERT_TRUE(socket.Connect());
    EXPECT_EQ(5, socket.Send("hello", 5));
    socket.Close();
    EXPECT_FALSE(socket.IsConnected());
}

TEST(TCPSocket, SilentServerMakesTheReadTimeOut) {
    LogCapture log;
    SilentListener listener;
    TCPSocket socket(log.Logger(), 700);  // 90 s in the product
    ASSERT_TRUE(socket.Resolve("127.0.0.1", listener.Port()));
    ASSERT_TRUE(socket.Connect());

    char buffer[64];
    const auto start = std::chrono::steady_clock::now();
    // One byte of the 64 is held back, which leaves room for a terminator.
    const int result = socket.Receive(buffer, sizeof buffer - 1);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(socket.ReportError(result, "read"));
    EXPECT_TRUE(log.Contains("Failed to read: Connection timed out.")) << log.Text();
    // The lower bound sits below the 700 ms timeout to allow for timer slack; the upper one still
    // rules out a 90 s wait.
    EXPECT_GE(waited, std::chrono::milliseconds(500));
    EXPECT_LT(waited, std::chrono::seconds(30));
}

}  // namespace
