// The windowless core end to end: controller, poll thread and listener against the
// stand-in ZTR server over https.
#include "PollProtocol.h"
#include "VLPopupController.h"

#include "KioskSources.h"
#include "TestFiles.h"
#include "ZtrStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

class CountingListener : public IVLPopupListener {
public:
    bool IsExiting() override { return false; }
    void OnNewJobs() override { ++newJobs; }
    void OnPageChanged() override { ++pageChanges; }
    void OnQuit() override {}
    std::atomic<int> newJobs{0};
    std::atomic<int> pageChanges{0};
};

class Controller : public CleanKioskSources {
protected:
    void SetUp() override {
        CleanKioskSources::SetUp();
        if (!server.Available()) GTEST_SKIP() << "run through testing/peers/run_with_peers.py --ztr";
        controller = std::make_unique<VLPopupController>();
        controller->SetPollIntervalMsForTesting(100);
        controller->SetReceiveTimeoutMsForTesting(3000);
        ASSERT_EQ(0, controller->StartWinSock());
        controller->SetListener(&listener);
        controller->GetModel().SetTrustFile(server.TrustFile().c_str());
    }
    void TearDown() override {
        controller.reset();
        CleanKioskSources::TearDown();
    }

    bool WaitFor(const std::function<bool()>& condition, int seconds = 20) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            Sleep(20);
        }
        return condition();
    }
    // A request of the test's own to the stand-in, which ends a held exchange or stall.
    void SendOwnRequest() {
        ZTRConnector own(controller->GetLogger(), 3000);
        own.SetTrustFile(server.TrustFile());
        ASSERT_TRUE(own.SetURL(server.Url().c_str()));
        ASSERT_TRUE(own.Open());
        EXPECT_TRUE(own.UnregisterClient());
    }
    // Longer than the stand-in holds a gate at most (20 s): no time-out of the client ends
    // a held exchange before the test opens the gate.
    static constexpr DWORD kPastTheGateMs = 30000;
    // Unregister on a thread of its own; the stand-in's gate opens once Unregister has
    // closed the running connector for good (which the test sees), however late the
    // loaded machine lets either thread run, so the held exchange goes on only after it.
    bool UnregisterThenOpenGate() {
        bool unregistered = false;
        std::thread quit([&] { unregistered = controller->Unregister(); });
        EXPECT_TRUE(WaitFor([&] { return !controller->GetConnector()->IsOpen(); }))
            << "the running connector was not closed while the exchange was held";
        server.OpenGate();
        quit.join();
        return unregistered;
    }
    void WaitCycles(unsigned more) {
        const unsigned target = controller->GetCycleCount() + more;
        ASSERT_TRUE(WaitFor([&] { return controller->GetCycleCount() >= target; }));
    }

    testing_support::ScratchDir profile;
    testing_support::ScopedEnv home{"USERPROFILE", profile.Path().c_str()};
    ZtrStandIn server{true};
    ZtrStandIn plainServer{false};
    CountingListener listener;
    std::unique_ptr<VLPopupController> controller;
};

TEST_F(Controller, RegistersThenNotifiesOncePerCycleWithJobs) {
    controller->GetModel().SetServer(server.Url().c_str());
    controller->GetModel().SetLocationId("Faculty");
    server.Script({"xclient:C-1", "jobs", "ok", "jobs"});
    controller->Start();
    EXPECT_EQ("C-1", controller->GetClientId()) << "registered before Start returns";
    WaitCycles(5);
    EXPECT_EQ(2, listener.newJobs);

    const auto requests = server.Requests();
    ASSERT_GE(requests.size(), 6u);
    EXPECT_EQ("register", requests[0].Field("command"));
    EXPECT_EQ("Faculty", requests[0].Field("locationId"));
    for (size_t i = 1; i < requests.size(); ++i) {
        EXPECT_EQ("take", requests[i].Field("command"));
        EXPECT_EQ("C-1", requests[i].Field("client"));
    }
}

TEST_F(Controller, UnregisterSendsTheAssignedIdAndNothingFollows) {
    controller->GetModel().SetServer(server.Url().c_str());
    server.Script({"xclient:C-7"});
    controller->Start();
    WaitCycles(2);
    controller->Unregister();
    const auto atExit = server.Requests();
    ASSERT_FALSE(atExit.empty());
    EXPECT_EQ("unregister", atExit.back().Field("command"));
    EXPECT_EQ("C-7", atExit.back().Field("client"));

    WaitCycles(3);
    EXPECT_EQ(atExit.size(), server.Requests().size()) << "no poll request after Unregister";
}

TEST_F(Controller, WithoutServerNothingIsSentButCyclesGoOn) {
    controller->Start();
    WaitCycles(3);
    controller->Unregister();
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(plainServer.Requests().empty());
}

TEST_F(Controller, KioskNamesAreRefreshedEveryCycle) {
    SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\MyPC3\\Service", "UserName", "ann");
    WriteLibki("eve");
    controller = std::make_unique<VLPopupController>();  // detection runs at construction
    ASSERT_EQ(0, controller->StartWinSock());
    controller->SetPollIntervalMsForTesting(100);
    controller->GetModel().SetServer(server.Url().c_str());
    controller->GetModel().SetTrustFile(server.TrustFile().c_str());
    controller->Start();
    WaitCycles(1);
    // The patron signs out of MyPC and Libki.
    SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\MyPC3\\Service", "UserName", "");
    WriteLibki("");
    server.Clear();
    WaitCycles(2);
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ("", requests.back().Field("mypcname")) << "MyPC is pushed even when empty";
    EXPECT_EQ("eve", requests.back().Field("libkiusername")) << "Libki keeps the last name";
}

TEST_F(Controller, NewServerNeverMakesTheCallerWaitForAnExchange) {
    controller->GetModel().SetServer(server.Url().c_str());
    controller->SetReceiveTimeoutMsForTesting(8000);
    controller->GetModel().SetTrustFile(server.TrustFile().c_str());
    server.Script({"ok", "silent"});
    controller->Start();
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 2; }));  // the silent take is running

    const auto start = std::chrono::steady_clock::now();
    controller->ApplyServer(plainServer.Url().c_str());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4))
        << "returned before the 8-second read ended";

    // Once the silent exchange ends, polls go to the new server only.
    ASSERT_TRUE(WaitFor([&] { return !plainServer.Requests().empty(); }, 30));
    const size_t oldServerRequests = server.Requests().size();
    WaitCycles(2);
    EXPECT_EQ(oldServerRequests, server.Requests().size());
    EXPECT_EQ("take", plainServer.Requests().back().Field("command"));
}

TEST_F(Controller, RefusedNewServerLeavesTheConnectorClosed) {
    controller->GetModel().SetServer(server.Url().c_str());
    controller->Start();
    WaitCycles(1);
    controller->ApplyServer("ftp://elsewhere");
    WaitCycles(1);  // an exchange that was running has ended and is in the request log
    const size_t before = server.Requests().size();
    WaitCycles(3);
    EXPECT_EQ(before, server.Requests().size()) << "the previous host is not polled";
}

// The poll thread held between its connect and its write (the stand-in stalls the
// handshake) while the UI thread closes the connector: once released, it writes nothing.
class HeldConnection : public Controller {
protected:
    // Answers the requests the stand-in had received when the connection stalled (until
    // another request arrives, or until the test opens the gate).
    size_t StartHeldAtAPoll(bool atGate = false) {
        controller->GetModel().SetServer(server.Url().c_str());
        controller->SetPollIntervalMsForTesting(300);
        if (atGate) controller->SetReceiveTimeoutMsForTesting(kPastTheGateMs);
        controller->Start();
        if (atGate) server.StallNextConnectionAtGate(); else server.StallNextConnection();
        EXPECT_TRUE(WaitFor([&] { return server.ConnectionStalled(); }));
        return server.Requests().size();
    }
    // What reached the stand-in after the stall began.
    std::vector<std::string> CommandsSince(size_t count) const {
        const auto all = server.Commands();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(count, all.size())), all.end());
    }
};

TEST_F(HeldConnection, UnregisterWhileThePollConnectsSendsNothingAfterIt) {
    // Unregister waits for the poll's exchange, which goes on once Unregister has begun.
    const size_t before = StartHeldAtAPoll(true);
    EXPECT_TRUE(UnregisterThenOpenGate());
    WaitCycles(3);
    EXPECT_EQ((std::vector<std::string>{"unregister"}), CommandsSince(before));
}

TEST_F(HeldConnection, RefusedServerWhileThePollConnectsSendsNothing) {
    const size_t before = StartHeldAtAPoll();
    controller->ApplyServer("ftp://elsewhere");
    SendOwnRequest();
    WaitCycles(3);
    EXPECT_EQ((std::vector<std::string>{"unregister"}), CommandsSince(before)) << "only the test's own request";
}

TEST_F(Controller, NotRegisteredReplyAfterUnregisterBringsNoRegistration) {
    controller->GetModel().SetServer(server.Url().c_str());
    // The take stays open until Unregister has begun, and waits for it; then it asks for
    // a registration.
    server.Script({"ok", "gate:notregistered"});
    controller->SetReceiveTimeoutMsForTesting(kPastTheGateMs);
    controller->Start();
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 2; }));
    EXPECT_TRUE(UnregisterThenOpenGate());
    WaitCycles(3);
    EXPECT_EQ((std::vector<std::string>{"register", "take", "unregister"}), server.Commands());
}

TEST_F(Controller, QueuedServerNeverOverridesANewerOne) {
    controller->GetModel().SetServer(server.Url().c_str());
    controller->SetPollIntervalMsForTesting(1500);
    server.Script({"ok", "hold:ok"});
    controller->Start();
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 2; }));  // the take is held

    controller->ApplyServer(plainServer.Url().c_str());  // queued behind the held take
    const unsigned cycles = controller->GetCycleCount();
    SendOwnRequest();  // ends the hold
    ASSERT_TRUE(WaitFor([&] { return controller->GetCycleCount() > cycles; }));

    // Between two cycles the lock is free: this server is applied at once and is the
    // newest; the queued one must not follow it.
    controller->ApplyServer(server.Url().c_str());
    const size_t before = server.Requests().size();
    WaitCycles(2);
    EXPECT_TRUE(plainServer.Requests().empty());
    EXPECT_GT(server.Requests().size(), before);
    EXPECT_EQ("take", server.Requests().back().Field("command"));
}

TEST_F(Controller, EachKioskFieldReachesTheServerUnderItsOwnName) {
    SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\MyPC3\\Service", "UserName", "mypc-ann");
    SetValue(HKEY_CURRENT_USER, "Software\\Interface Software\\PCRes", "Current User", "pcres-carl", 0);
    SetValue(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
             "NL_USERNAME", "netloan-dora", 0);
    WriteIni(kSam, "assign|sam-778899|PC1");
    WriteIni(kSam11, "sam11-SC42");
    WriteLibki("libki-eve");
    controller = std::make_unique<VLPopupController>();  // detection runs at construction
    ASSERT_EQ(0, controller->StartWinSock());
    controller->SetPollIntervalMsForTesting(100);
    controller->GetModel().SetServer(server.Url().c_str());
    controller->GetModel().SetLocationId("loc-Faculty");
    controller->GetModel().SetTrustFile(server.TrustFile().c_str());
    controller->Start();
    WaitCycles(1);
    controller->Unregister();

    const UserInfo& info = controller->GetModel().GetUserInfo();
    const auto requests = server.Requests();
    ASSERT_GE(requests.size(), 3u);
    for (const auto* request : {&requests.front(), &requests[1], &requests.back()}) {
        const std::string& command = request->Field("command");
        EXPECT_EQ(FormEncode(info.GetUser()), request->Field("user")) << command;
        EXPECT_EQ(FormEncode(info.GetComputer()), request->Field("workstation")) << command;
        EXPECT_EQ("loc-Faculty", request->Field("locationId")) << command;
        EXPECT_EQ("mypc-ann", request->Field("mypcname")) << command;
        EXPECT_EQ("pcres-carl", request->Field("envisionwarename")) << command;
        EXPECT_EQ("sam-778899", request->Field("comprisecardno")) << command;
        EXPECT_EQ("sam11-SC42", request->Field("comprisesmartcardid")) << command;
        EXPECT_EQ("netloan-dora", request->Field("netloanusername")) << command;
        EXPECT_EQ("libki-eve", request->Field("libkiusername")) << command;
    }
    EXPECT_EQ("register", requests.front().Field("command"));
    EXPECT_EQ("take", requests[1].Field("command"));
    EXPECT_EQ("unregister", requests.back().Field("command"));
}

// Wine reports the Windows user named by WINEUSERNAME. A user the code page cannot carry
// is sent as no user, never as the look-alike account whose jobs the server would show;
// one it can carry goes out in the code page, form-encoded byte by byte.
TEST_F(Controller, TheWindowsUserIsSentExactlyOrNotAtAll) {
    if (GetACP() != 1252) GTEST_SKIP() << "the cases are written for code page 1252";
    struct Case {
        const wchar_t* user;
        const char* sent;
        bool logged;
    };
    const Case cases[] = {
        {L"patron", "patron", false},
        {L"M\u00fcller", "M%FCller", false},          // u-umlaut is 0xFC in 1252
        {L"\u0100lice", "", true},                   // A with macron: best fit would send "Alice"
        {L"Jo\uff3cdoe", "", true},                  // full-width backslash
    };
    for (const auto& c : cases) {
        wchar_t before[257] = {};
        const DWORD kept = GetEnvironmentVariableW(L"WINEUSERNAME", before, 257);
        SetEnvironmentVariableW(L"WINEUSERNAME", c.user);
        server.Clear();
        controller = std::make_unique<VLPopupController>();  // detection runs at construction
        SetEnvironmentVariableW(L"WINEUSERNAME", kept ? before : nullptr);
        ASSERT_EQ(0, controller->StartWinSock());
        controller->SetPollIntervalMsForTesting(100);
        controller->GetModel().SetServer(server.Url().c_str());
        controller->GetModel().SetTrustFile(server.TrustFile().c_str());
        server.Script({"xclient:C-9", "ok"});
        controller->Start();
        WaitCycles(1);
        controller->Unregister();

        const std::string sent = c.sent;
        const auto requests = server.Requests();
        ASSERT_GE(requests.size(), 3u) << sent;
        for (const auto& request : requests) {
            EXPECT_EQ(sent, request.Field("user")) << request.Field("command") << " for " << sent;
        }
        EXPECT_EQ("register", requests.front().Field("command"));
        EXPECT_EQ("unregister", requests.back().Field("command"));
        const std::string client = requests.front().Field("client");
        const size_t digits = std::min(client.find_first_not_of("0123456789"), client.size());
        EXPECT_EQ(sent, client.substr(digits)) << "the client id is the client number and the user";
        const std::string log = testing_support::ReadWholeFile(profile.File(".vlwebclient.log"));
        const bool logged =
            log.find("The Windows user name holds a character that the system code page cannot represent") !=
            std::string::npos;
        EXPECT_EQ(c.logged, logged) << sent;
        controller.reset();
    }
}

TEST_F(Controller, PageChangesReachTheListener) {
    controller->NotifyPageChanged();
    EXPECT_EQ(1, listener.pageChanges);
}

}  // namespace
