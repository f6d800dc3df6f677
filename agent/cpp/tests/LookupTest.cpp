// Job origins with host lookups, through GetJob, against the resolver of the machine.
// Runs under with_hosts.py, which gives the test its own host table (lookup-hosts).
#include "SpoolerFixture.h"

#include <winsock2.h>
#include <ws2tcpip.h>

using namespace agent_test;

namespace {

struct Origin {
    std::string machine, ip, user;
};

class Lookups : public AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        AddStandInPrinter({"Lab Laser 1"});
        handle = Open("Lab Laser 1");
    }

    Origin OriginOf(const char* machine, const char* user, jboolean lookupHostName, jboolean lookupAddress) {
        const DWORD jobId = AddStandInJob("Lab Laser 1", {0, machine, user});
        jstring xml = env.Call(natives.GetJob, env.CallerClass(), handle, static_cast<jint>(jobId),
                               lookupHostName, lookupAddress);
        EXPECT_FALSE(env.Pending()) << PendingText(env);
        const std::string text = env.Ascii(xml).value_or("");
        return {Between(text, "MachineName"), Between(text, "MachineIP"), Between(text, "UserName")};
    }

    static std::string Between(const std::string& text, const std::string& element) {
        const std::string open = "<" + element + ">";
        const size_t from = text.find(open);
        if (from == std::string::npos) return "(missing)";
        const size_t start = from + open.size();
        return text.substr(start, text.find('<', start) - start);
    }

    jint handle = 0;
};

// The hosting JVM starts Winsock; the bridge relies on it. (Wine resolves names even
// without it, so the lookups of a process that never started Winsock are not tested.)
class LookupsWithWinsock : public Lookups {
protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        Lookups::SetUp();
    }
    void TearDown() override {
        Lookups::TearDown();
        WSACleanup();
    }
};

}  // namespace

TEST_F(LookupsWithWinsock, HostAndAddressLookups) {
    const struct {
        const char* machine;
        const char* user;
        jboolean lookupHostName, lookupAddress;  // only JNI_TRUE (1) asks for a lookup
        Origin expected;
    } cases[] = {
        {"10.0.0.5", "bob", true, false, {"pc5", "10.0.0.5", "bob"}},
        {"10.0.0.5", "bob", false, true, {"10.0.0.5", "10.0.0.5", "bob"}},
        {"\\\\10.0.0.5", "bob", true, true, {"pc5", "10.0.0.5", "bob"}},
        {"10.0.0.99", "bob", true, false, {"10.0.0.99", "10.0.0.99", "bob"}},
        {"\\\\pc7", "bob", false, true, {"pc7", "10.1.2.7", "bob"}},
        {"\\\\pc7", "bob", true, false, {"pc7", "", "bob"}},
        {"\\\\dual", "bob", false, true, {"dual", "10.5.5.5", "bob"}},
        {"\\\\loopy", "bob", false, true, {"loopy", "127.0.0.9", "bob"}},
        {"\\\\nosuchhost", "bob", false, true, {"nosuchhost", "", "bob"}},
        {"\\\\pc7", "bob (10.9.9.9)", false, true, {"pc7", "10.9.9.9", "bob"}},
        {"pc-1.2.3.4", "bob", true, false, {"pc-1.2.3.4", "", "bob"}},
        {"10.0.0.5", "bob", 2, 0, {"10.0.0.5", "10.0.0.5", "bob"}},
        {"\\\\pc7", "bob", 0, 2, {"pc7", "", "bob"}},
        {"\\\\pc7", "bob", 0xFF, 0x80, {"pc7", "", "bob"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.machine) + " / " + c.user);
        const Origin origin = OriginOf(c.machine, c.user, c.lookupHostName, c.lookupAddress);
        EXPECT_EQ(origin.machine, c.expected.machine);
        EXPECT_EQ(origin.ip, c.expected.ip);
        EXPECT_EQ(origin.user, c.expected.user);
    }
}

TEST_F(LookupsWithWinsock, NoMachineNameAsksForTheLocalComputersAddress) {
    // The wrapper gives this computer 127.0.1.1 and 10.77.0.1: the loopback is passed over.
    const Origin origin = OriginOf(nullptr, "carol", false, true);
    EXPECT_EQ(origin.machine, "carol");
    EXPECT_EQ(origin.ip, "10.77.0.1");
    EXPECT_EQ(origin.user, "carol");
}
