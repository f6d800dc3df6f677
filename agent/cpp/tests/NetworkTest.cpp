// Group members and network messages through the two Win32Custom natives, against the
// stand-in netapi32 and Wine's own account lookup (which names the well-known SIDs).
#include "SpoolerFixture.h"

#include <lmerr.h>

#include <functional>

using namespace agent_test;

namespace {

// Well-known SIDs that the account lookup names, shortest name first, and one that
// names nobody.
constexpr const char* kEveryone = "S-1-1-0";
constexpr const char* kAdministrators = "S-1-5-32-544";
constexpr const char* kAuthenticatedUsers = "S-1-5-11";
constexpr const char* kNobody = "S-1-5-21-1-2-3-4242";

class Network : public AgentTest {
protected:
    // The base set-up runs first, so nothing it does can replace the controller answer given
    // below. A test that needs another answer sets its own afterwards.
    void SetUp() override {
        AgentTest::SetUp();
        // Outside a domain: the controller lookup fails, and the queries go to this computer.
        StandInNetAnswerDomainController(ERROR_NO_SUCH_DOMAIN, nullptr);
    }

    // The member text, or "(null)" with the pending exception's text after it.
    std::u16string Members(jstring domain, jstring group) {
        // The pending exception is read before it is cleared, and it is cleared so that a later
        // call in the same test starts without it.
        const jstring result = env.Call(natives.GetUsersInGroup, env.CallerClass(), domain, group);
        const auto pending = env.Pending();
        env.ClearPending();
        if (pending) return u"(null) " + pending->message;
        // A null result without an exception gives plain "(null)", which stays distinct from the
        // empty text of a group without members.
        return env.Text(result).value_or(u"(null)");
    }
    // Turns nullptr into a null jstring and u"" into an empty Java string, so FailureTexts can try
    // both kinds of missing argument.
    std::u16string Members(const char16_t* domain, const char16_t* group) {
        return Members(domain ? env.String(domain) : nullptr, group ? env.String(group) : nullptr);
    }

    static std::vector<StandInNetCall> NetCalls() {
        std::vector<StandInNetCall> calls;
        for (DWORD i = 0; i < StandInNetCallCount(); ++i) {
            StandInNetCall call{};
            if (StandInNetGetCall(i, &call)) calls.push_back(call);
        }
        return calls;
    }
    // WCHAR and char16_t are both 16 bits wide on Windows, so the cast keeps each code unit. The
    // text is read up to its zero and the pointer must not be null; a missing server is checked
    // through serverIsNull instead.
    static std::u16string Wide(const WCHAR* text) { return reinterpret_cast<const char16_t*>(text); }
    // GetComputerNameW takes the buffer size with room for the zero, which MAX_COMPUTERNAME_LENGTH
    // leaves out, hence the + 1. A computer named PC7 gives two backslashes followed by PC7.
    static std::u16string ComputerServer() {
        WCHAR name[MAX_COMPUTERNAME_LENGTH + 1];
        DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
        GetComputerNameW(name, &size);
        return u"\\\\" + Wide(name);
    }
};

}  // namespace

TEST_F(Network, LocalMembersFirstThenGlobalOnes) {
    // The names that resolve grow from 8 to 14 to 19 characters, so a name buffer kept at the size
    // of an earlier one would be too small for the next. kNobody stands in between to show that
    // the members after it are still read.
    for (const char* sid : {kEveryone, kNobody, kAdministrators, kAuthenticatedUsers}) StandInNetAddLocalMember(L"Lab Staff", sid);
    for (const WCHAR* name : {L"alice", L"\u0141ukasz \u738b", L"bob"}) StandInNetAddGlobalMember(L"Lab Staff", name);

    // The unresolvable SID is left out; names longer than the one before are read whole;
    // names beyond any code page cross as they are.
    EXPECT_EQ(Members(u"LAB", u"Lab Staff"),
              u"Everyone;Administrators;Authenticated Users;alice;\u0141ukasz \u738b;bob;");

    // The global group is queried before the local one, although the returned text lists local
    // members first. ASSERT_EQ stops the test on a wrong size, since the indexing below would run
    // past the end of a shorter vector.
    const auto calls = NetCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_STREQ(calls[0].function, "NetGetDCName");
    EXPECT_TRUE(calls[0].serverIsNull);
    EXPECT_EQ(Wide(calls[0].name), u"LAB");
    for (const StandInNetCall& query : {calls[1], calls[2]}) {
        EXPECT_TRUE(query.serverIsNull) << query.function << ": the local computer after a failed lookup";
        EXPECT_EQ(Wide(query.name), u"Lab Staff");
        EXPECT_EQ(query.level, 0u);
        EXPECT_EQ(query.preferredLength, MAX_PREFERRED_LENGTH);
    }
    EXPECT_STREQ(calls[1].function, "NetGroupGetUsers");
    EXPECT_STREQ(calls[2].function, "NetLocalGroupGetMembers");
}

// A group known to one of the two queries is enough for a result, whereas FailureTexts expects an
// exception for a group that neither knows. "Ghosts" gives an empty text because its single SID
// has no name.
TEST_F(Network, OneSidedGroupsAndEmptyOnes) {
    StandInNetAddLocalMember(L"Printers", kAdministrators);
    StandInNetAddGlobalMember(L"Domain Staff", L"carol");
    StandInNetAddLocalMember(L"Ghosts", kNobody);
    // Existing groups without members: their query succeeds and hands out no buffer.
    StandInNetAddLocalMember(L"Empty Local", nullptr);
    StandInNetAddGlobalMember(L"Empty Global", nullptr);
    StandInNetAddLocalMember(L"Empty Both", nullptr);
    StandInNetAddGlobalMember(L"Empty Both", nullptr);
    EXPECT_EQ(Members(u"LAB", u"Printers"), u"Administrators;");
    EXPECT_EQ(Members(u"LAB", u"Domain Staff"), u"carol;");
    EXPECT_EQ(Members(u"LAB", u"Ghosts"), u"");
    for (const char16_t* group : {u"Empty Local", u"Empty Global", u"Empty Both"})
        EXPECT_EQ(Members(u"LAB", group), u"") << std::string(group, group + std::char_traits<char16_t>::length(group));
}

// The domain is this computer's name with two leading backslashes. It must arrive unchanged as the
// server of both queries, so two calls are logged instead of three.
TEST_F(Network, AServerAsDomainIsAskedDirectly) {
    StandInNetAddLocalMember(L"Staff", kEveryone);
    StandInNetAddGlobalMember(L"Staff", L"dave");
    const std::u16string server = ComputerServer();
    EXPECT_EQ(Members(server.c_str(), u"Staff"), u"Everyone;dave;");
    const auto calls = NetCalls();
    ASSERT_EQ(calls.size(), 2u) << "no controller lookup";
    for (const StandInNetCall& query : calls) EXPECT_EQ(Wide(query.server), server);
}

// calls[0] is the controller lookup; the name it hands out, backslashes included, must be the
// server of both later queries. The local group is queried there too, although this group has just
// a global member.
TEST_F(Network, TheDomainControllerIsAsked) {
    StandInNetAnswerDomainController(NERR_Success, L"\\\\DC1");
    StandInNetAddGlobalMember(L"Staff", L"erin");
    EXPECT_EQ(Members(u"LAB", u"Staff"), u"erin;");
    const auto calls = NetCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(Wide(calls[1].server), u"\\\\DC1");
    EXPECT_EQ(Wide(calls[2].server), u"\\\\DC1");
}

TEST_F(Network, FailureTexts) {
    // Members adds the "(null) " prefix; the rest is the exception's message. Rows with an empty
    // setUp keep the ERROR_NO_SUCH_DOMAIN answer, so "group nowhere" gets as far as the group
    // queries, while the other two lookup errors end in the controller message.
    const struct {
        const char* what;
        std::function<void()> setUp;
        const char16_t* domain;
        const char16_t* group;
        std::u16string expected;
    } cases[] = {
        {"null domain", [] {}, nullptr, u"Staff", u"(null) A valid domain must be specified!"},
        {"empty domain", [] {}, u"", u"Staff", u"(null) A valid domain must be specified!"},
        {"null group", [] {}, u"LAB", nullptr, u"(null) A valid group must be specified!"},
        {"empty group", [] {}, u"LAB", u"", u"(null) A valid group must be specified!"},
        {"no controller", [] { StandInNetAnswerDomainController(NERR_DCNotFound, nullptr); }, u"LAB", u"Staff",
         u"(null) Could not locate the domain controller!"},
        {"invalid domain name", [] { StandInNetAnswerDomainController(ERROR_INVALID_NAME, nullptr); }, u"LAB", u"Staff",
         u"(null) Could not locate the domain controller!"},
        {"group nowhere", [] {}, u"LAB", u"Staff", u"(null) The group name was not found!"},
        {"access denied", [] { StandInNetFail("NetLocalGroupGetMembers", ERROR_ACCESS_DENIED); }, u"LAB", u"Staff",
         u"(null) Access denied!"},
        {"group not found", [] { StandInNetFail("NetLocalGroupGetMembers", NERR_GroupNotFound); }, u"LAB", u"Staff",
         u"(null) The group name was not found!"},
        {"invalid computer", [] { StandInNetFail("NetLocalGroupGetMembers", NERR_InvalidComputer); }, u"LAB", u"Staff",
         u"(null) The domain specified for the group was invalid!"},
        {"anything else", [] { StandInNetFail("NetLocalGroupGetMembers", ERROR_BAD_NETPATH); }, u"LAB", u"Staff",
         u"(null) An invalid domain or group was specified!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset keeps a failure injected by one row out of the next. setUp has to come after
        // the default lookup answer, which would otherwise overwrite the row's own.
        StandInNetReset();
        StandInNetAnswerDomainController(ERROR_NO_SUCH_DOMAIN, nullptr);
        c.setUp();
        EXPECT_EQ(Members(c.domain, c.group), c.expected);
        // Buffers must be given back on the failing paths as well. Checking inside the loop ties a
        // leak to the row named by the trace.
        EXPECT_EQ(StandInNetOutstandingBuffers(), 0u);
        EXPECT_EQ(jni_harness::TakeViolations(), std::vector<std::string>{});
    }
    // Bad arguments never reach the network.
    StandInNetReset();
    EXPECT_EQ(Members(u"", u"Staff"), u"(null) A valid domain must be specified!");
    EXPECT_EQ(StandInNetCallCount(), 0u);
}

TEST_F(Network, LongNamesAreCut) {
    const std::u16string domain(70, u'd');
    const std::u16string group(70, u'g');
    const std::wstring longMember(300, L'm');
    StandInNetAddGlobalMember(std::wstring(64, L'g').c_str(), longMember.c_str());
    EXPECT_EQ(Members(domain.c_str(), group.c_str()), std::u16string(255, u'm') + u";");
    const auto calls = NetCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(Wide(calls[0].name), std::u16string(64, u'd'));
    EXPECT_EQ(Wide(calls[1].name), std::u16string(64, u'g'));
}

TEST_F(Network, SendWindowsMessageHandsTheTextOver) {
    const std::u16string text = u"Your job is ready \u2013 Gr\u00FC\u00DFe \u738b";
    env.Call(natives.SendWindowsMessage, env.CallerClass(), nullptr, env.String(u"alice"), env.String(text));
    env.Call(natives.SendWindowsMessage, env.CallerClass(), env.String(u"\\\\PRINTSRV"), env.String(u"PC7"),
             env.String(u"hi"));
    EXPECT_EQ(PendingText(env), "(none)") << "an undelivered message is no error";

    const auto calls = NetCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_STREQ(calls[0].function, "NetMessageBufferSend");
    EXPECT_TRUE(calls[0].serverIsNull);
    EXPECT_EQ(Wide(calls[0].name), u"alice");
    EXPECT_TRUE(calls[0].senderIsNull);
    // The text has 27 UTF-16 units, so 54 bytes are expected, and "hi" below gives 4. Passing the
    // number of units instead would hand over half of the message.
    EXPECT_EQ(calls[0].byteCount, text.size() * 2) << "bytes, without the terminating zero";
    EXPECT_EQ(Wide(calls[0].text), text);
    EXPECT_FALSE(calls[1].serverIsNull);
    EXPECT_EQ(Wide(calls[1].server), u"\\\\PRINTSRV");
    EXPECT_EQ(Wide(calls[1].name), u"PC7");
    EXPECT_EQ(calls[1].byteCount, 4u);
}

// A null recipient and a null text each end the call before the network, without an exception. A
// null server is different: the test above sends with one.
TEST_F(Network, SendWindowsMessageWithoutRecipientOrTextDoesNothing) {
    env.Call(natives.SendWindowsMessage, env.CallerClass(), nullptr, nullptr, env.String(u"hi"));
    env.Call(natives.SendWindowsMessage, env.CallerClass(), env.String(u"\\\\PRINTSRV"), env.String(u"alice"), nullptr);
    EXPECT_EQ(PendingText(env), "(none)");
    EXPECT_EQ(StandInNetCallCount(), 0u);
}
