// The TLS client through the web client's own connector, against real servers on
// 127.0.0.1 (testing/peers/tls_peers.py). The servers log every handshake with
// whether it resumed a session and how many request bytes followed it.
#include "HttpStatus.h"
#include "OpenSSLContext.h"
#include "OpenSSLLibrary.h"
#include "OpenSSLSocket.h"
#include "TCPSocket.h"
#include "ZTRConnector.h"

#include "LogCapture.h"
#include "Peers.h"
#include "WinsockTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

using testing_support::Peers;

namespace {

const auto* const winsock = ::testing::AddGlobalTestEnvironment(new testing_support::WinsockEnvironment);

constexpr DWORD kShortTimeoutMs = 5000;  // 90 s in the product

// Members are built anew for each test, so log and connectors start fresh, while the servers and
// their event file outlast a single test. Connectors take their trust file from the trustFile
// member at creation, so a test that wants another store must change it before calling
// ConnectorFor.
class TLSClient : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body is then not run, so tests need no check
        // of their own for missing servers.
        if (!peers.Available()) GTEST_SKIP() << "run through testing/peers/run_with_peers.py --tls";
        // The file already holds lines from earlier tests. Its present size marks where this
        // test's lines begin, and Events cuts off what lies before it; this relies on the servers
        // appending.
        eventsBefore_ = testing_support::ReadWholeFile(peers.Value("events")).size();
    }

    // The product's connector, opened on https://<host>:<the server's port>.
    std::unique_ptr<ZTRConnector> ConnectorFor(const std::string& server, const std::string& host = "localhost") {
        auto connector = std::make_unique<ZTRConnector>(log.Logger(), kShortTimeoutMs);
        // The trust file has to be in place before Point opens the connector.
        connector->SetTrustFile(trustFile);
        Point(*connector, server, host);
        return connector;
    }
    // Also used on a connector that already served another address, to move it to a new server.
    // The EXPECT checks record a bad URL but do not stop the calling test.
    void Point(ZTRConnector& connector, const std::string& server, const std::string& host = "localhost") {
        const std::string url = "https://" + host + ":" + peers.Value(server);
        EXPECT_TRUE(connector.SetURL(url.c_str())) << url;
        EXPECT_TRUE(connector.Open()) << url;
    }

    // Sends one fixed request and returns the connector's status, which is an HTTP code such as
    // 200 or one of the kStatus values. Content-Length 12 matches the body "command=take", so the
    // two must change together. The reply is copied as a C string, so asking for it relies on
    // SendRequest having terminated the buffer.
    int Exchange(ZTRConnector& connector, std::string* reply = nullptr) {
        const char request[] = "POST /clientpopupmessage/poll HTTP/1.0\r\nContent-Length: 12\r\n\r\ncommand=take";
        char buffer[1024];
        const int status = connector.SendRequest(request, sizeof request - 1, buffer, sizeof buffer);
        if (reply) *reply = buffer;
        return status;
    }

    // The server-side lines of this test for one server, in connection order; waits
    // until at least `count` are there (a server writes its line once the client has
    // written its request or left).
    std::vector<std::string> Events(const std::string& server, size_t count) const {
        std::vector<std::string> result;
        // 250 rounds of 20 ms give the server about 5 s. After that the lines found so far are
        // returned, so callers check the size before indexing.
        for (int wait = 0; wait < 250; ++wait) {
            // The file is read again from the same start in each round, so keeping the old result
            // would count lines twice.
            result.clear();
            std::istringstream lines(testing_support::ReadWholeFile(peers.Value("events")).substr(eventsBefore_));
            std::string line;
            while (std::getline(lines, line)) {
                // The blank after the name keeps "good" from also matching lines of "good12". The
                // name and blank are then cut off, leaving the fields that Has looks at.
                if (line.rfind(server + " ", 0) == 0) result.push_back(line.substr(server.size() + 1));
            }
            if (result.size() >= count) break;
            Sleep(20);
        }
        return result;
    }
    // Matches a whole blank-separated field. The added blanks let the first and last field match
    // too, and keep "request=1" from being found in "request=12".
    static bool Has(const std::string& event, const std::string& part) {
        return (" " + event + " ").find(" " + part + " ") != std::string::npos;
    }

    Peers peers;
    LogCapture log;
    // Initialized from peers, so it must stay declared after it.
    std::string trustFile = peers.Value("ca");

private:
    size_t eventsBefore_ = 0;
};

TEST_F(TLSClient, LaterConnectionsResumeWhetherOrNotTheServerSendsCloseNotify) {
    // good: TLS 1.3 with close_notify; good12: TLS 1.2 (the server's session cache);
    // abrupt: the reply ends with a bare TCP close, as many HTTP/1.0 servers do.
    for (const char* server : {"good", "good12", "abrupt"}) {
        // One connector serves all three exchanges, since the session to resume is kept from one
        // connection to the next. A new connector per round would give reused=0 each time.
        const auto connector = ConnectorFor(server);
        for (int i = 0; i < 3; ++i) {
            std::string reply;
            EXPECT_EQ(200, Exchange(*connector, &reply)) << server << " " << i;
            EXPECT_NE(std::string::npos, reply.find(std::string("hello from ") + server)) << reply;
        }
        const auto events = Events(server, 3);
        ASSERT_EQ(3u, events.size()) << server;
        EXPECT_TRUE(Has(events[0], "reused=0")) << server << ": " << events[0];
        EXPECT_TRUE(Has(events[1], "reused=1")) << server << ": " << events[1];
        EXPECT_TRUE(Has(events[2], "reused=1")) << server << ": " << events[2];
        if (std::string(server) == "good12") {
            EXPECT_TRUE(Has(events[0], "version=TLSv1.2")) << events[0];
        }
    }
    // Covers the abrupt server as well: a reply ended by a bare TCP close must not be logged as a
    // failure.
    EXPECT_EQ(std::string::npos, log.Text().find("Failed")) << log.Text();
}

TEST_F(TLSClient, AddressLiteralIsCheckedAgainstTheCertificateAddress) {
    // With an address as the URL's host, the check has to match an address in the certificate
    // instead of a DNS name.
    const auto connector = ConnectorFor("good", "127.0.0.1");
    EXPECT_EQ(200, Exchange(*connector)) << log.Text();
}

TEST_F(TLSClient, BadCertificatesAreRejectedBeforeAnyRequestByte) {
    const struct {
        const char* server;
        int code;
    } cases[] = {{"otherhost", 62}, {"expired", 10}, {"selfsigned", 18}};
    for (const auto& c : cases) {
        const auto connector = ConnectorFor(c.server);
        EXPECT_EQ(kStatusNoConnection, Exchange(*connector)) << c.server;
        // The second try shows that a rejection leaves nothing behind that would let the next
        // connection through.
        EXPECT_EQ(kStatusNoConnection, Exchange(*connector)) << c.server << ", again";
        // The log collects all three servers, but their codes differ, so a line can be tied to its
        // case. The line end in the search text stops 10 from matching a longer number.
        EXPECT_TRUE(log.Contains("SSL certificate verification failed with error " + std::to_string(c.code) + "\r\n"))
            << c.server << "\n" << log.Text();
    }
    for (const auto& c : cases) {
        const auto events = Events(c.server, 2);
        ASSERT_EQ(2u, events.size()) << c.server;
        for (const auto& event : events) {
            // Zero request bytes on the server's side proves that the certificate was judged
            // before the client wrote its request.
            EXPECT_TRUE(Has(event, "request=0")) << c.server << ": " << event;
            EXPECT_TRUE(Has(event, "reused=0")) << c.server << ": a rejected connection keeps no session";
        }
    }
}

TEST_F(TLSClient, KeptSessionIsNotOfferedToAnotherServer) {
    const auto connector = ConnectorFor("good");
    ASSERT_EQ(200, Exchange(*connector));
    // A resumed session would skip the certificate check of the new server.
    connector->Close();
    // The same connector is moved on purpose, because it still holds what it kept from "good"; a
    // new one would have no session to offer.
    Point(*connector, "otherhost");
    EXPECT_EQ(kStatusNoConnection, Exchange(*connector));
    const auto events = Events("otherhost", 1);
    ASSERT_EQ(1u, events.size());
    EXPECT_TRUE(Has(events[0], "reused=0")) << events[0];
    EXPECT_TRUE(Has(events[0], "request=0")) << events[0];
}

TEST_F(TLSClient, ServerClosingDuringTheReadReportsTheClose) {
    const auto connector = ConnectorFor("closing");
    // No reply, as opposed to no connection: the handshake went through and the failure came while
    // reading.
    EXPECT_EQ(kStatusNoReply, Exchange(*connector));
    EXPECT_TRUE(log.Contains("Failed to SSL read: Connection has been closed\r\n")) << log.Text();
}

TEST_F(TLSClient, ObsoleteOrAnonymousServersFailTheHandshake) {
    for (const char* server : {"tls10", "nocert"}) {
        const auto connector = ConnectorFor(server);
        EXPECT_EQ(kStatusNoConnection, Exchange(*connector)) << server;
    }
    EXPECT_TRUE(log.Contains("Failed to SSL_connect: ")) << log.Text();
}

TEST_F(TLSClient, TrustStoreThatCannotBeLoadedFailsEveryConnection) {
    // Must precede ConnectorFor, which hands the path to the connector.
    trustFile = "Z:\\no\\such\\ca.pem";
    const auto connector = ConnectorFor("good");
    EXPECT_EQ(kStatusNoConnection, Exchange(*connector));
    EXPECT_TRUE(log.Contains("Failed to load certificate authorities from Z:\\no\\such\\ca.pem"));
    // A later good connection is the only one the server completed.
    trustFile = peers.Value("ca");
    EXPECT_EQ(200, Exchange(*ConnectorFor("good")));
    // The count starts at this test's own mark in the event file, so a handshake by the first
    // connector would make it two.
    EXPECT_EQ(1u, Events("good", 1).size()) << "no handshake without a trust store";
}

TEST_F(TLSClient, SystemStoreWithoutTheTestCARejectsTheServer) {
    // The member starts out as the servers' CA, so it has to be emptied before the connector is
    // made.
    trustFile.clear();
    const auto connector = ConnectorFor("good");
    EXPECT_EQ(kStatusNoConnection, Exchange(*connector));
    EXPECT_TRUE(log.Contains("SSL certificate verification failed with error 20")) << log.Text();
}

// From here on the tests use no fixture, so they also run when the servers are absent.
TEST(OpenSSLLibrary, RepeatedInitializeIsHarmless) {
    OpenSSLLibrary::Initialize();
    OpenSSLLibrary::Initialize();
    EXPECT_TRUE(OpenSSLLibrary::IsInitialized());
}

TEST(OpenSSLSocket, ErrorTextTable) {
    EXPECT_STREQ("Want read timing error", SslErrorText(2));
    EXPECT_STREQ("SSL I/O error", SslErrorText(5));
    EXPECT_STREQ("Connection has been closed", SslErrorText(6));
    EXPECT_STREQ("Want accept timing error", SslErrorText(8));
    // Codes without a text give null and not an empty string, so callers must test the pointer
    // before using it.
    EXPECT_EQ(nullptr, SslErrorText(1));
    EXPECT_EQ(nullptr, SslErrorText(9));
}

TEST(OpenSSLSocket, AttachWithoutAContextIsRefused) {
    LogCapture log;
    // The context is constructed but not set up, which is the state that Attach has to refuse.
    OpenSSLContext context(log.Logger());
    OpenSSLSocket tls(&context, log.Logger());
    TCPSocket tcp(log.Logger());
    EXPECT_FALSE(tls.Attach(tcp, "localhost")) << "no context yet";
    EXPECT_FALSE(tls.IsConnected());
}

}  // namespace
