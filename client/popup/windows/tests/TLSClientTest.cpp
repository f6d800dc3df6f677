// The TLS layer against real servers on 127.0.0.1 (testing/peers/tls_peers.py).
#include "OpenSSLContext.h"
#include "OpenSSLLibrary.h"
#include "OpenSSLSession.h"
#include "OpenSSLSocket.h"
#include "TCPSocket.h"

#include "LogCapture.h"
#include "Peers.h"
#include "WinsockTest.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using testing_support::Peers;

namespace {

const auto* const winsock = ::testing::AddGlobalTestEnvironment(new testing_support::WinsockEnvironment);

enum class Outcome { NoConnection, HandshakeFailed, PeerRejected, ReadFailed, Answered };

// One connector's worth of TLS state, run through an exchange in the order the web
// client's connector uses: TCP connect, attach, options, offer, handshake, peer check,
// write, read, keep the session, shut down, close.
class SecureClient {
public:
    explicit SecureClient(ClientLogger* logger, const std::string& caFile)
        : tcp_(logger), context_(logger), tls_(&context_, logger) {
        OpenSSLLibrary::Initialize();
        EXPECT_TRUE(context_.Create());
        context_.SetVerify(caFile.c_str());
    }

    Outcome Exchange(const char* host, int port, std::string* reply = nullptr) {
        if (!tcp_.Resolve(host, port) || !tcp_.Connect()) {
            tcp_.Close();
            return Outcome::NoConnection;
        }
        Outcome outcome = Outcome::Answered;
        if (!tls_.Attach(tcp_, host)) {
            outcome = Outcome::HandshakeFailed;
        } else {
            context_.ApplyOptions();
            session_.Offer(tls_);
            if (!tls_.Connect()) {
                outcome = Outcome::HandshakeFailed;
            } else if (!tls_.VerifyPeer()) {
                outcome = Outcome::PeerRejected;
            }
        }
        if (outcome != Outcome::Answered) {
            tls_.Release();
            tcp_.Close();
            return outcome;
        }
        const char request[] = "POST /clientpopupmessage/poll HTTP/1.0\r\nContent-Length: 0\r\n\r\n";
        const int length = static_cast<int>(sizeof request - 1);
        const int written = tls_.Write(request, length);
        if (written != length) tls_.ReportError(written, "SSL write");
        char buffer[1024];
        const int read = tls_.Read(buffer, sizeof buffer - 1);
        if (read <= 0) {
            tls_.ReportError(read, "SSL read");
            outcome = Outcome::ReadFailed;
        } else if (reply) {
            reply->assign(buffer, read);
        }
        session_.Keep(tls_);
        tls_.Shutdown();
        tcp_.Close();
        return outcome;
    }

    OpenSSLContext& Context() { return context_; }
    OpenSSLSession& Session() { return session_; }

private:
    TCPSocket tcp_;
    OpenSSLContext context_;
    OpenSSLSession session_;
    OpenSSLSocket tls_;
};

class TLSClient : public ::testing::Test {
protected:
    void SetUp() override {
        if (!peers.Available()) GTEST_SKIP() << "run through testing/peers/run_with_peers.py --tls";
        eventsBefore_ = testing_support::ReadWholeFile(peers.Value("events")).size();
    }

    // The server-side lines of this test for one server, in connection order.
    std::vector<std::string> Events(const std::string& server) const {
        std::vector<std::string> result;
        std::istringstream lines(testing_support::ReadWholeFile(peers.Value("events")).substr(eventsBefore_));
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind(server + " ", 0) == 0) result.push_back(line.substr(server.size() + 1));
        }
        return result;
    }

    Peers peers;
    LogCapture log;

private:
    size_t eventsBefore_ = 0;
};

TEST_F(TLSClient, GoodCertificateAnswersAndLaterConnectionsResume) {
    for (const char* server : {"good", "good12"}) {  // TLS 1.3 tickets, and the TLS 1.2 session cache
        SecureClient client(log.Logger(), peers.Value("ca"));
        std::string reply;
        ASSERT_EQ(Outcome::Answered, client.Exchange("localhost", peers.Port(server), &reply)) << log.Text();
        EXPECT_NE(std::string::npos, reply.find("HTTP/1.0 200 OK")) << reply;
        EXPECT_TRUE(client.Session().HasSession());
        EXPECT_EQ(Outcome::Answered, client.Exchange("localhost", peers.Port(server)));
        EXPECT_EQ(Outcome::Answered, client.Exchange("localhost", peers.Port(server)));

        const auto events = Events(server);
        ASSERT_EQ(3u, events.size()) << server;
        EXPECT_EQ(0u, events[0].find("reused=0")) << server << ": " << events[0];
        EXPECT_EQ(0u, events[1].find("reused=1")) << server << ": " << events[1];
        EXPECT_EQ(0u, events[2].find("reused=1")) << server << ": " << events[2];
        if (std::string(server) == "good12") {
            EXPECT_NE(std::string::npos, events[0].find("TLSv1.2"));
        }
    }
}

TEST_F(TLSClient, AddressLiteralIsCheckedAgainstTheCertificateAddress) {
    SecureClient client(log.Logger(), peers.Value("ca"));
    EXPECT_EQ(Outcome::Answered, client.Exchange("127.0.0.1", peers.Port("good"))) << log.Text();
}

TEST_F(TLSClient, BadCertificatesAreRejectedWithTheLibraryCode) {
    const struct {
        const char* server;
        int code;
    } cases[] = {{"otherhost", 62}, {"expired", 10}, {"selfsigned", 18}};
    for (const auto& c : cases) {
        SecureClient client(log.Logger(), peers.Value("ca"));
        EXPECT_EQ(Outcome::PeerRejected, client.Exchange("localhost", peers.Port(c.server))) << c.server;
        EXPECT_TRUE(log.Contains("SSL certificate verification failed with error " + std::to_string(c.code) + "\r\n"))
            << c.server << "\n" << log.Text();
        EXPECT_FALSE(client.Session().HasSession()) << "a rejected connection keeps no session";
    }
    // Nothing was written on a rejected connection: the servers saw handshakes only.
    for (const auto& c : cases) EXPECT_EQ(1u, Events(c.server).size()) << c.server;
}

TEST_F(TLSClient, KeptSessionIsNotOfferedToAnotherServer) {
    SecureClient client(log.Logger(), peers.Value("ca"));
    ASSERT_EQ(Outcome::Answered, client.Exchange("localhost", peers.Port("good")));
    ASSERT_TRUE(client.Session().HasSession());
    // A resumed session would skip the certificate check of the new server.
    EXPECT_EQ(Outcome::PeerRejected, client.Exchange("localhost", peers.Port("otherhost")));
    const auto events = Events("otherhost");
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(0u, events[0].find("reused=0")) << events[0];
}

TEST_F(TLSClient, ServerClosingDuringTheReadReportsTheClose) {
    SecureClient client(log.Logger(), peers.Value("ca"));
    EXPECT_EQ(Outcome::ReadFailed, client.Exchange("localhost", peers.Port("closing")));
    EXPECT_TRUE(log.Contains("Failed to SSL read: Connection has been closed\r\n")) << log.Text();
}

TEST_F(TLSClient, ObsoleteOrAnonymousServersFailTheHandshake) {
    for (const char* server : {"tls10", "nocert"}) {
        SecureClient client(log.Logger(), peers.Value("ca"));
        EXPECT_EQ(Outcome::HandshakeFailed, client.Exchange("localhost", peers.Port(server))) << server;
    }
    EXPECT_TRUE(log.Contains("Failed to SSL_connect: ")) << log.Text();
}

TEST_F(TLSClient, TrustStoreThatCannotBeLoadedFailsEveryConnection) {
    SecureClient client(log.Logger(), "Z:\\no\\such\\ca.pem");
    EXPECT_FALSE(client.Context().HasTrustStore());
    EXPECT_EQ(Outcome::HandshakeFailed, client.Exchange("localhost", peers.Port("good")));
    EXPECT_TRUE(Events("good").empty()) << "no handshake without a trust store";
    EXPECT_TRUE(log.Contains("Failed to load certificate authorities from Z:\\no\\such\\ca.pem"));
}

TEST_F(TLSClient, SystemStoreWithoutTheTestCARejectsTheServer) {
    SecureClient client(log.Logger(), "");
    EXPECT_TRUE(client.Context().HasTrustStore());
    EXPECT_EQ(Outcome::PeerRejected, client.Exchange("localhost", peers.Port("good")));
    EXPECT_TRUE(log.Contains("SSL certificate verification failed with error 20")) << log.Text();
}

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
    EXPECT_EQ(nullptr, SslErrorText(1));
    EXPECT_EQ(nullptr, SslErrorText(9));
}

TEST(OpenSSLSocket, AttachWithoutAContextIsRefused) {
    LogCapture log;
    OpenSSLContext context(log.Logger());
    OpenSSLSocket tls(&context, log.Logger());
    TCPSocket tcp(log.Logger());
    EXPECT_FALSE(tls.Attach(tcp, "localhost")) << "no context yet";
    EXPECT_FALSE(tls.IsConnected());
}

}  // namespace
