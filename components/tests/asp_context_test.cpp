// The object-context helper against the project's stand-in MTS executive (placed in
// the system folder by the test's wrapper), whose context each case chooses through
// the environment.
#include "AspContext.h"

#include <com/Bstr.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace kestrine;

namespace {

const char kLog[] = "C:\\windows\\temp\\kx-asp-context-test.log";

// How many objects of the stand-in MTS executive are alive (it is loaded by the first
// AspContext).
LONG LiveContextObjects() {
    using Count = LONG(__cdecl*)();
    // Takes no reference on the module, so there is nothing to free here.
    HMODULE module = GetModuleHandleW(L"mtxex.dll");
    Count count = module ? reinterpret_cast<Count>(reinterpret_cast<void*>(GetProcAddress(module, "StandInLiveObjects"))) : nullptr;
    EXPECT_NE(count, nullptr) << "the stand-in MTS executive is not loaded";
    // No caller expects -1, so a missing export also fails the comparison made with the count.
    return count ? count() : -1;
}

class ObjectContextHelper : public ::testing::Test {
protected:
    void SetUp() override {
        // S_FALSE would mean that COM was already initialised on this thread, so only S_OK passes.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        // The log grows across contexts, so votes of an earlier test must not remain in it.
        DeleteFileA(kLog);
        SetEnvironmentVariableA("KX_MTX_LOG", kLog);
        SetEnvironmentVariableA("KX_MTX_MAPROOT", "C:\\site");
    }
    void TearDown() override {
        // A null value removes the variable, so the next test does not inherit this one's context.
        SetEnvironmentVariableA("KX_MTX_CONTEXT", nullptr);
        // Everything the helper was given went back when it went out of scope.
        EXPECT_EQ(LiveContextObjects(), 0);
        CoUninitialize();
    }
    static void UseContext(const char* kind) { SetEnvironmentVariableA("KX_MTX_CONTEXT", kind); }
    static std::string Log() {
        // A file that was never created reads as empty text, which is how a test sees that nobody
        // voted.
        std::ifstream file(kLog);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

TEST_F(ObjectContextHelper, OutsideAContextItHoldsNothing) {
    UseContext(nullptr);
    AspContext context;
    EXPECT_FALSE(context.ObjectContext());
    EXPECT_EQ(context.GetIntrinsics(kAspServer), E_POINTER);
    EXPECT_EQ(context.Server(), nullptr);
    // Without a context there is nothing to vote on; the helper must still accept the mode and be
    // destroyed quietly.
    context.SetVoteMode(AspContext::Vote::Complete);
    const com::Bstr kept = com::Bstr::Attach(MapPathOrKeep(com::Bstr(L"a/b.txt").Get()));
    EXPECT_TRUE(kept.View() == L"a/b.txt");
}

TEST_F(ObjectContextHelper, IntrinsicsAsEachKindOfContextOffersThem) {
    // S_OK does not promise a Server: the plain context succeeds without one, so callers have to
    // test the pointer as well.
    const struct {
        const char* kind;
        DWORD flags;
        HRESULT result;
        bool server;
    } cases[] = {
        {"plain", kAspServer, S_OK, false},          // no context properties at all
        {"noasp", kAspServer, E_FAIL, false},        // properties without a page
        {"asp", kAspServer, S_OK, true},
        {"asp", kAspRequest | kAspServer, E_FAIL, false},  // Request fails first: Server is not fetched
        {"asp", 0, S_OK, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " flags " << c.flags);
        UseContext(c.kind);
        {
            // The inner block destroys the helper before the second count is taken.
            AspContext context;
            EXPECT_TRUE(context.ObjectContext());
            EXPECT_EQ(context.GetIntrinsics(c.flags), c.result);
            EXPECT_EQ(context.Server() != nullptr, c.server);
            // For example, asp with kAspServer counts 2, the context and Server; asp with no flags
            // counts 1, the context alone.
            EXPECT_EQ(LiveContextObjects(), c.server ? 2 : 1) << "the context and what was fetched";
        }
        EXPECT_EQ(LiveContextObjects(), 0) << "released with the helper";
    }
}

TEST_F(ObjectContextHelper, MapPathGoesThroughThePagesServerAndFallsBackToThePathAsGiven) {
    UseContext("asp");
    com::Bstr mapped = com::Bstr::Attach(MapPathOrKeep(com::Bstr(L"/docs/a.txt").Get()));
    EXPECT_TRUE(mapped.View() == L"C:\\site\\docs\\a.txt");
    mapped = com::Bstr::Attach(MapPathOrKeep(com::Bstr(L"!refused").Get()));
    EXPECT_TRUE(mapped.View() == L"!refused");
    // GetErrorInfo answers S_FALSE when the thread holds no error object; one left behind could be
    // taken for the cause of a later failure.
    IErrorInfo* info = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE) << "the failed mapping's error info is dropped";
    if (info) info->Release();
}

TEST_F(ObjectContextHelper, VotesOnlyWhenAskedAndOnlyOnce) {
    UseContext("asp");
    { AspContext untouched; }
    EXPECT_EQ(Log(), "");
    { AspContext context; context.SetVoteMode(AspContext::Vote::Complete); }
    EXPECT_EQ(Log(), "SetComplete\n");
    {
        AspContext context;
        context.SetVoteMode(AspContext::Vote::Complete);
        context.VoteAbort();
    }
    // The log still holds the previous block's SetComplete, so the last block added only SetAbort:
    // setting the mode casts no vote by itself, and after an explicit abort the destructor does
    // not add the pending SetComplete.
    EXPECT_EQ(Log(), "SetComplete\nSetAbort\n");
}

}  // namespace
