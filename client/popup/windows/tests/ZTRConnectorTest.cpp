// One exchange and the poll protocol's commands against the stand-in ZTR server.
#include "HttpStatus.h"
#include "ZTRConnector.h"

#include "LogCapture.h"
#include "WinsockTest.h"
#include "ZtrStandIn.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Drives a ZTRConnector over real sockets: a test scripts the server's next replies, runs the
// connector, then checks the returned status or bool, the captured log and the requests the server
// recorded. Exchange calls SendRequest directly, over plain HTTP and over TLS; PollCommands uses
// TLS and calls the poll, register and unregister methods. In both fixtures SetUp sets the trust
// file and the URL before Open, and skips the test when the server is not available. Replies must
// be scripted before the request that takes them, and recorded requests add up until Clear.
const auto* const winsock = ::testing::AddGlobalTestEnvironment(new testing_support::WinsockEnvironment);

constexpr DWORD kShortTimeoutMs = 1500;  // 90 s in the product

class Exchange : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so no test meets a
        // connector without a server.
        if (!server.Available()) GTEST_SKIP() << "run through testing/peers/run_with_peers.py --ztr";
        connector.SetTrustFile(server.TrustFile());
        ASSERT_TRUE(connector.SetURL(server.Url().c_str()));
        ASSERT_TRUE(connector.Open());
    }

    // Scripts one reply mode, makes one exchange and returns the connector's status; the text
    // received is left in `reply` for the caller to check.
    int Send(const std::string& mode) {
        server.Script({mode});
        // The declared length is the body's: "command=take" is 7 + 1 + 4 = 12 bytes. A change to
        // the body must change the header too.
        const std::string request = "POST /clientpopupmessage/poll HTTP/1.0\r\nContent-Length: 12\r\n\r\ncommand=take";
        return connector.SendRequest(request.c_str(), static_cast<int>(request.size()), reply, sizeof reply);
    }

    ZtrStandIn server{GetParam()};
    LogCapture log;
    // Declared after `log`, whose logger it is given: members are built in this order and
    // destroyed in reverse, so the log outlives the connector.
    ZTRConnector connector{log.Logger(), kShortTimeoutMs};
    char reply[1024] = {};
};

// All rows run on the fixture's one connector, so the 200 expected from "split" right after three
// rows of -3 also shows that a failed exchange does not spoil the next. A status of 0 still comes
// with a body: "crlf" expects the reply text as well.
TEST_P(Exchange, Statuses) {
    const struct {
        const char* mode;
        int status;
        const char* replyHolds;  // nullptr: the reply is empty
    } cases[] = {
        {"ok", 200, "PrintJobsFound=false"},
        {"status:404", 404, "HTTP/1.0 404 Error"},
        {"noreason", 505, "HTTP/1.0 404"},
        {"crlf", 0, "PrintJobsFound=true"},
        {"longline", -3, "HHH"},
        {"close", -3, nullptr},
        {"silent", -3, nullptr},
        {"split", 200, "PrintJobsFound=true"},  // headers and body in two pieces
        {"abrupt", 200, "PrintJobsFound=true"},  // TCP closed without a TLS close_notify
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.status, Send(c.mode)) << c.mode;
        if (c.replyHolds) {
            EXPECT_NE(nullptr, strstr(reply, c.replyHolds)) << c.mode << ": " << reply;
        } else {
            // The buffer is shared between rows, so this also proves that it is emptied: "close"
            // runs after "longline", which left text holding "HHH" in it.
            EXPECT_STREQ("", reply) << c.mode;
        }
    }
}

TEST_P(Exchange, LongReplyIsCutAtTheBuffer) {
    EXPECT_EQ(200, Send("big"));
    // The buffer has 1024 bytes, and one is kept for the terminating NUL: 1024 - 1 = 1023
    // characters of reply. The status is still 200, so a cut reply does not count as a failure.
    EXPECT_EQ(1023u, strlen(reply));
    EXPECT_EQ(nullptr, strstr(reply, "PrintJobsFound=true")) << "the rest is never read";
}

TEST_P(Exchange, RefusedServerGivesNoConnectionAndLeavesNoSocket) {
    // Borrows a port number from a listener and closes the listener before connecting, so that
    // nothing accepts on that port and the connection is refused.
    testing_support::SilentListener gone;
    const int port = gone.Port();
    gone.Close();
    ZTRConnector refused(log.Logger(), kShortTimeoutMs);
    refused.SetTrustFile(server.TrustFile());
    ASSERT_TRUE(refused.SetURL((std::string(GetParam() ? "https" : "http") + "://127.0.0.1:" + std::to_string(port)).c_str()));
    ASSERT_TRUE(refused.Open());
    const char request[] = "POST / HTTP/1.0\r\n\r\n";
    // The size leaves out the literal's terminating NUL, which is no part of the request. A
    // refused connection gives -1, while the failed replies in Statuses give -3.
    EXPECT_EQ(-1, refused.SendRequest(request, sizeof request - 1, reply, sizeof reply));
    EXPECT_TRUE(log.Contains("Failed to connect: Connection refused.")) << log.Text();
    EXPECT_EQ(-1, refused.SendRequest(request, sizeof request - 1, reply, sizeof reply)) << "and again: no leftover socket";
}

// The generator names each instance by its transport, so a failure reads as
// PlainAndTLS/Exchange.Statuses/https instead of ending in a bare index.
INSTANTIATE_TEST_SUITE_P(PlainAndTLS, Exchange, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "https" : "http"; });

// A connector opened over TLS with a user, workstation and location but no explicit client id,
// which lets the tests watch the id it forms and the one it adopts.
class PollCommands : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server.Available()) GTEST_SKIP() << "run through testing/peers/run_with_peers.py --ztr";
        connector.SetTrustFile(server.TrustFile());
        connector.SetUser("patron");
        connector.SetWorkstation("LAB-07");
        connector.SetLocationId("Faculty");
        ASSERT_TRUE(connector.SetURL(server.Url().c_str()));
        ASSERT_TRUE(connector.Open());
    }

    ZtrStandIn server{true};
    LogCapture log;
    ZTRConnector connector{log.Logger(), kShortTimeoutMs};
};

TEST_F(PollCommands, TakeReportsJobsOnlyWithTheFlag) {
    // One mode for each of the three polls below. The last shows that a 2xx status other than 200
    // does not report jobs, and does not cause a retry either.
    server.Script({"jobs", "ok", "status:299"});
    EXPECT_TRUE(connector.PollForJobs());
    EXPECT_FALSE(connector.PollForJobs()) << "200 without the flag: no jobs, no retry";
    EXPECT_FALSE(connector.PollForJobs());
    EXPECT_EQ((std::vector<std::string>{"take", "take", "take"}), server.Commands());
    EXPECT_FALSE(log.Contains("Retry"));
}

// A single poll makes three requests: the take is answered as not registered, the register brings
// the id "abc", and the repeated take must already carry that id and finds jobs.
TEST_F(PollCommands, NotRegisteredLeadsToRegisterAndTheNewId) {
    server.Script({"notregistered", "xclient:abc", "jobs"});
    EXPECT_TRUE(connector.PollForJobs());
    const auto requests = server.Requests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ("take", requests[0].Field("command"));
    EXPECT_EQ("register", requests[1].Field("command"));
    EXPECT_EQ("take", requests[2].Field("command"));
    EXPECT_EQ("abc", requests[2].Field("client"));
    EXPECT_EQ("abc", connector.GetClientId());
    EXPECT_TRUE(log.Contains("Retry 1...")) << log.Text();
    EXPECT_FALSE(log.Contains("Retry 2..."));
}

TEST_F(PollCommands, ThreeFailuresGiveTwoRetriesAndFalse) {
    // Three attempts of two requests each use up six modes. A register follows the last failed
    // take too, though no further take comes after it.
    server.Script({"notregistered", "ok", "notregistered", "ok", "notregistered", "ok"});
    EXPECT_FALSE(connector.PollForJobs());
    EXPECT_EQ((std::vector<std::string>{"take", "register", "take", "register", "take", "register"}),
              server.Commands());
    EXPECT_TRUE(log.Contains("Retry 1...\r\n"));
    EXPECT_TRUE(log.Contains("Retry 2...\r\n"));
    EXPECT_FALSE(log.Contains("Retry 3"));

    // Without this, Commands would still list the six requests of the first half in front of the
    // three expected below.
    server.Clear();
    server.Script({"status:500", "status:500", "status:500"});
    EXPECT_FALSE(connector.PollForJobs());
    EXPECT_EQ((std::vector<std::string>{"take", "take", "take"}), server.Commands()) << "no register without the text";
}

TEST_F(PollCommands, RegisterAdoptsOnlyASuccessfulReplysId) {
    // No id was set, so this is the one the connector made up itself; it contains the user name.
    const std::string formed = connector.GetClientId();
    EXPECT_NE(std::string::npos, formed.find("patron"));
    // One reply for each register: a failure, a success without an id, and a success with one.
    // Only the third may change the id.
    server.Script({"status:500", "ok", "xclient:LAB-07-a"});
    EXPECT_FALSE(connector.RegisterClient());
    EXPECT_EQ(formed, connector.GetClientId());
    EXPECT_TRUE(connector.RegisterClient());
    EXPECT_EQ(formed, connector.GetClientId()) << "no header: id unchanged";
    EXPECT_TRUE(connector.RegisterClient());
    EXPECT_EQ("LAB-07-a", connector.GetClientId());
    EXPECT_EQ(formed, server.Requests().back().Field("client")) << "the register itself carries the old id";
}

TEST_F(PollCommands, BodyReachesTheServerWhole) {
    connector.SetUser("Ann & Bob=1 \xE9");
    server.Script({"ok"});
    connector.PollForJobs();
    const auto requests = server.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(connector.GetBody(), requests[0].body);
    // Requests() splits the body but does not decode it, so the expected value is the encoded
    // text.
    EXPECT_EQ("Ann+%26+Bob%3D1+%E9", requests[0].Field("user"));
    EXPECT_EQ("Faculty", requests[0].Field("locationId"));
    EXPECT_EQ(std::string::npos, requests[0].head.find("Host:")) << requests[0].head;
    EXPECT_NE(std::string::npos, requests[0].head.find("Content-Length: " + std::to_string(requests[0].body.size())));
}

TEST_F(PollCommands, UnregisterAnswersTheStatus) {
    server.Script({"ok", "status:503"});
    EXPECT_TRUE(connector.UnregisterClient());
    EXPECT_FALSE(connector.UnregisterClient());
    EXPECT_EQ((std::vector<std::string>{"unregister", "unregister"}), server.Commands());
}

TEST_F(PollCommands, ClosedConnectorSendsNothingAndWritesNoLine) {
    connector.Close();
    // Taken after Close, so that only lines written by the poll itself could make a difference.
    const std::string before = log.Text();
    EXPECT_FALSE(connector.PollForJobs());
    EXPECT_EQ(before, log.Text());
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(PollCommands, EachFieldReachesTheServerUnderItsOwnName) {
    // Every value is different, so two fields sent under each other's names would be noticed. They
    // hold only letters, digits and hyphens and therefore appear unencoded in the body.
    connector.SetUser("user-patron");
    connector.SetWorkstation("ws-LAB-07");
    connector.SetLocationId("loc-Faculty");
    connector.SetMyPCName("mypc-ann");
    connector.SetEnvisionwareName("pcres-carl");
    connector.SetCompriseCardNo("sam-778899");
    connector.SetCompriseSmartCardId("sam11-SC42");
    connector.SetNetloanUserName("netloan-dora");
    connector.SetLibkiUserName("libki-eve");
    connector.SetClientId("client-77");
    for (const char* command : {"take", "register", "unregister"}) {
        server.Clear();
        // "ok" brings no client id, so the register in the second round leaves client-77 in place
        // for the unregister.
        server.Script({"ok"});
        if (std::string(command) == "take") connector.PollForJobs();
        if (std::string(command) == "register") connector.RegisterClient();
        if (std::string(command) == "unregister") connector.UnregisterClient();
        const auto requests = server.Requests();
        ASSERT_EQ(1u, requests.size()) << command;
        const std::map<std::string, std::string> expected = {
            {"command", command},         {"user", "user-patron"},           {"workstation", "ws-LAB-07"},
            {"client", "client-77"},      {"locationId", "loc-Faculty"},     {"mypcname", "mypc-ann"},
            {"envisionwarename", "pcres-carl"}, {"comprisecardno", "sam-778899"}, {"comprisesmartcardid", "sam11-SC42"},
            {"netloanusername", "netloan-dora"}, {"libkiusername", "libki-eve"}};
        // Comparing whole maps also fails on a missing or an additional field, so a field added to
        // the body must be added here.
        EXPECT_EQ(expected, requests[0].fields) << command;
    }
}

// Many HTTP/1.0 servers end a reply by closing TCP without a TLS close_notify: the
// reply is whole, nothing is logged as a failure and the session is resumed.
TEST_F(PollCommands, ReplyEndedWithOrWithoutCloseNotifyKeepsTheSession) {
    for (const char* mode : {"jobs", "abrupt"}) {
        // A log and a connector of its own for each mode: the first request then has no TLS
        // session to resume, and a failure line can only come from this mode.
        LogCapture own;
        ZTRConnector fresh(own.Logger(), kShortTimeoutMs);
        fresh.SetTrustFile(server.TrustFile());
        ASSERT_TRUE(fresh.SetURL(server.Url().c_str()));
        ASSERT_TRUE(fresh.Open());
        server.Clear();
        server.Script({mode, mode, mode, mode});
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(fresh.PollForJobs()) << mode << " " << i;
        const auto requests = server.Requests();
        ASSERT_EQ(4u, requests.size()) << mode;
        EXPECT_FALSE(requests[0].reused) << mode;
        // Starts at 1, because the first request makes the full handshake that the later ones
        // resume.
        for (size_t i = 1; i < requests.size(); ++i) EXPECT_TRUE(requests[i].reused) << mode << " " << i;
        EXPECT_EQ(std::string::npos, own.Text().find("Failed")) << mode << "\n" << own.Text();
        EXPECT_FALSE(own.Contains("Retry")) << mode;
    }
}

TEST_F(PollCommands, ClosedConnectorIsNotReopenedByAnExchange) {
    // The three ways to close must block exchanges alike and differ only in whether Open works
    // afterwards. The lambdas capture nothing, so they convert to plain function pointers.
    const struct {
        const char* name;
        void (*close)(ZTRConnector&);
        bool reopens;  // an explicit Open afterwards succeeds
    } closers[] = {
        {"Close", [](ZTRConnector& c) { c.Close(); }, true},
        {"CloseFromOtherThread", [](ZTRConnector& c) { c.CloseFromOtherThread(); }, true},
        {"Retire", [](ZTRConnector& c) { c.Retire(); }, false},
    };
    const char request[] = "POST /clientpopupmessage/poll HTTP/1.0\r\nContent-Length: 0\r\n\r\n";
    char reply[1024];
    for (const auto& c : closers) {
        ZTRConnector closing(log.Logger(), kShortTimeoutMs);
        closing.SetTrustFile(server.TrustFile());
        ASSERT_TRUE(closing.SetURL(server.Url().c_str()));
        ASSERT_TRUE(closing.Open());
        c.close(closing);
        server.Clear();
        EXPECT_EQ(kStatusNoConnection, closing.SendRequest(request, sizeof request - 1, reply, sizeof reply)) << c.name;
        EXPECT_FALSE(closing.RegisterClient()) << c.name;
        EXPECT_FALSE(closing.UnregisterClient()) << c.name;
        EXPECT_FALSE(closing.PollForJobs()) << c.name;
        EXPECT_FALSE(closing.IsOpen()) << c.name;
        EXPECT_TRUE(server.Requests().empty()) << c.name;
        // Checked last, since a successful Open would end the closed state that the checks above
        // rely on.
        EXPECT_EQ(c.reopens, closing.Open()) << c.name;
    }
}

TEST_F(PollCommands, RefusedURLLeavesTheConnectorClosed) {
    connector.Close();
    // SetUp had already set a valid URL, so the failing Open below shows that a refused URL does
    // not leave the earlier one in use.
    EXPECT_FALSE(connector.SetURL("ftp://elsewhere"));
    EXPECT_FALSE(connector.Open()) << "the previous host must not be reached";
    EXPECT_FALSE(connector.IsOpen());
    EXPECT_FALSE(connector.PollForJobs());
    EXPECT_FALSE(connector.RegisterClient()) << "nor by an exchange";
    EXPECT_TRUE(server.Requests().empty());

    EXPECT_FALSE(connector.SetURL("https://:1"));
    EXPECT_EQ("", connector.GetURL()) << "an authority beginning with a colon empties the URL";
}

}  // namespace
