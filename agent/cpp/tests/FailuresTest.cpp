// What reaches Java when the spooler refuses: one table of every native's failure text
// (and its result), and the one error that is no failure: ERROR_INVALID_PARAMETER, the
// spooler's word for a job that is gone.
#include "MonitorThread.h"
#include "SpoolerFixture.h"

#include <algorithm>
#include <functional>

using namespace agent_test;

namespace {

// Starts each test with a named server that has a spool directory, one printer, job 7 on it and an
// open handle to that printer. The tables below rely on these names and on that job number, which
// come back in the expected texts.
class Failures : public AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        StandInSetServer("\\\\PRINTSRV");
        const wchar_t directory[] = L"C:\\spool";
        // The size is in bytes and includes the terminating zero: nine characters, 18 bytes.
        StandInSetServerData("DefaultSpoolDirectory", REG_SZ, directory, sizeof directory);
        AddStandInPrinter({"Lab Laser 1"});
        AddStandInJob("Lab Laser 1", {7});
        handle = Open("Lab Laser 1");
    }

public:
    // Public because the callables in NativeCalls are not members of the fixture and still need
    // the handle.
    jint handle = 0;
};

// How the stand-in spooler refuses: a call that fails with an error, or a sizing call
// that answers fewer bytes than its records need (none at all: success with 0 bytes).
struct Injection {
    enum Kind { Fails, AnswersShort } kind;
    const char* function;  // the spooler function
    DWORD nthCall;         // Fails: 1 for its next call (the size probe), 2 for the fill
    DWORD value;           // Fails: the error; AnswersShort: the bytes
    DWORD calls = 1;       // AnswersShort: how many calls answer short

    void Apply() const {
        if (kind == Fails) {
            StandInFail(function, nthCall, value);
        } else {
            StandInShortAnswer(function, calls, value);
        }
    }
};

// nthCall counts calls of this one function. With 2 the size probe succeeds and the refusal meets
// the fill, which lets a table check both steps of a native.
Injection Fail(const char* function, DWORD nthCall, DWORD error) {
    return {Injection::Fails, function, nthCall, error};
}
// The probe and the fill both answer `bytes`, fewer than one record takes.
Injection Short(const char* function, DWORD bytes = 8) {
    // The 0 is a placeholder, as nthCall plays no part in short answers. The 2 covers the probe
    // and the fill, so the native cannot get a full record on its second call.
    return {Injection::AnswersShort, function, 0, bytes, 2};
}
// The probe succeeds with nothing to hold.
Injection Empty(const char* function, DWORD calls = 1) {
    // One empty answer is enough for most rows; the AddJobW row asks for two.
    return {Injection::AnswersShort, function, 0, 0, calls};
}

// What a native hands back to Java: a void native has no result to check.
enum class Result { None, Empty, Given };

// Turns a null string or a zero number into Empty, so that one check serves natives with different
// result types.
template <typename T>
Result ResultOf(T value) {
    return value ? Result::Given : Result::Empty;
}

using Native = std::function<Result(Failures&)>;

// One callable for each native, with its arguments fixed to the fixture's printer and job, so that
// a table row can pair any of them with any failure. The fixture comes in as a parameter and is
// not captured, so an object of this type depends on no particular test.
struct NativeCalls {
    Native enumPrinters = [](Failures& t) { return ResultOf(t.env.Call(t.natives.EnumPrinters, t.env.CallerClass(), nullptr)); };
    Native openPrinter = [](Failures& t) {
        return ResultOf(t.env.Call(t.natives.OpenPrinter, t.env.CallerClass(), t.env.String("Lab Laser 1")));
    };
    Native getPrinter = [](Failures& t) { return ResultOf(t.env.Call(t.natives.GetPrinter, t.env.CallerClass(), t.handle)); };
    Native enumJobs = [](Failures& t) { return ResultOf(t.env.Call(t.natives.EnumJobs, t.env.CallerClass(), t.handle)); };
    Native getJob = [](Failures& t) {
        return ResultOf(t.env.Call(t.natives.GetJob, t.env.CallerClass(), t.handle, 7, JNI_FALSE, JNI_FALSE));
    };
    Native setAttributes = [](Failures& t) {
        t.env.Call(t.natives.SetJobAttributes, t.env.CallerClass(), t.handle, 7, t.env.String("m"), t.env.String("u"),
                   t.env.String("d"), 1);
        return Result::None;
    };
    Native position = [](Failures& t) {
        t.env.Call(t.natives.PositionJob, t.env.CallerClass(), t.handle, 7, 1);
        return Result::None;
    };
    // The server name is passed on purpose, because this native's failure texts repeat it.
    Native defaultDirectory = [](Failures& t) {
        return ResultOf(t.env.Call(t.natives.GetDefaultSpoolDirectory, t.env.CallerClass(), t.env.String("\\\\PRINTSRV")));
    };
    Native addJob = [](Failures& t) { return ResultOf(t.env.Call(t.natives.AddJob, t.env.CallerClass(), t.handle)); };
    Native scheduleJob = [](Failures& t) {
        return ResultOf(t.env.Call(t.natives.ScheduleJob, t.env.CallerClass(), t.handle, 7));
    };
    // Builds the callable for natives that take a printer handle and return nothing. It keeps a
    // pointer to the member of AgentNatives and looks the function up in the fixture's table when
    // it runs.
    static Native Control(void(JNICALL* AgentNatives::*native)(JNIEnv*, jclass, jint)) {
        return [native](Failures& t) {
            t.env.Call(t.natives.*native, t.env.CallerClass(), t.handle);
            return Result::None;
        };
    }
    // The same for natives that also take a job number, here always 7.
    static Native JobControl(void(JNICALL* AgentNatives::*native)(JNIEnv*, jclass, jint, jint)) {
        return [native](Failures& t) {
            t.env.Call(t.natives.*native, t.env.CallerClass(), t.handle, 7);
            return Result::None;
        };
    }
    Native pausePrinter = Control(&AgentNatives::PausePrinter);
    Native resumePrinter = Control(&AgentNatives::ResumePrinter);
    Native purgePrinter = Control(&AgentNatives::PurgePrinter);
    Native pauseJob = JobControl(&AgentNatives::PauseJob);
    Native resumeJob = JobControl(&AgentNatives::ResumeJob);
    Native cancelJob = JobControl(&AgentNatives::CancelJob);
};

// The spooler calls since `first`, by function name.
std::vector<std::string> CallNamesSince(DWORD first) {
    std::vector<std::string> names;
    for (DWORD i = first; i < StandInCallCount(); ++i) {
        StandInCall call{};
        if (StandInGetCall(i, &call)) names.push_back(call.function);
    }
    return names;
}

// A native stops at the spooler's refusal: after the refused call it only closes what
// it opened. (A void native that went on would change the printer or the job.)
void ExpectNothingAfter(const std::vector<std::string>& calls, const std::string& refused) {
    // Searches from the end, because a native may call the same function twice, as probe and fill,
    // and what matters is what follows the last of these calls. For OpenPrinterA,
    // GetPrinterDataExW, ClosePrinter with GetPrinterDataExW refused, only the ClosePrinter is
    // looked at, and it passes.
    const auto last = std::find(calls.rbegin(), calls.rend(), refused);
    // Without this stop a function that was never called would make the loop walk the whole log
    // and report unrelated calls. The assertion leaves only this helper; the calling test goes on.
    ASSERT_NE(last, calls.rend()) << refused << " was never called";
    for (auto later = calls.rbegin(); later != last; ++later) EXPECT_EQ(*later, "ClosePrinter") << "called after the refusal";
}

}  // namespace

// Each row injects one refusal, runs one native and checks everything a refusal may leave behind:
// the result, the exception, further spooler calls, open handles and JNI misuse. EnumJobs has rows
// for GetPrinterW too, as it reads the job count from the printer before it lists the jobs, and
// the two steps have texts of their own.
TEST_F(Failures, EveryNativeReportsItsOwnText) {
    const NativeCalls n;
    // Answers that are too short are reported as error 13, ERROR_INVALID_DATA. AddJob prints its
    // code in hexadecimal and the other natives in decimal, so there an injected 123 must come out
    // as 7b and 13 as d.
    const struct {
        // Error 87 is ERROR_INVALID_PARAMETER. It counts as a failure in GetJob's fill and in the
        // read of SetJobAttributes; AJobThatIsGoneIsNoError lists the calls where the same code is
        // passed over in silence.
        Injection injection;
        Native native;
        const char* expected;  // the RuntimeException's text
    } cases[] = {
        {Fail("EnumPrintersW", 1, 1722), n.enumPrinters, "Failed to enumerate printers (Win32 error 1722)"},
        {Fail("EnumPrintersW", 2, 5), n.enumPrinters, "Failed to enumerate printers (Win32 error 5)"},
        {Short("EnumPrintersW"), n.enumPrinters, "Failed to enumerate printers (Win32 error 13)"},
        {Fail("OpenPrinterA", 1, 5), n.openPrinter, "Failed to open printer Lab Laser 1 (Win32 error 5)"},
        {Fail("GetPrinterW", 1, 6), n.getPrinter, "Failed to get printer info (Win32 error 6)"},
        {Fail("GetPrinterW", 2, 5), n.getPrinter, "Failed to get printer info (Win32 error 5)"},
        {Short("GetPrinterW"), n.getPrinter, "Failed to get printer info (Win32 error 13)"},
        {Empty("GetPrinterW"), n.getPrinter, "Failed to get printer info (Win32 error 13)"},
        {Fail("SetPrinterA", 1, 5), n.pausePrinter, "Failed to pause the printer (Win32 error 5)"},
        {Fail("SetPrinterA", 1, 5), n.resumePrinter, "Failed to resume the printer (Win32 error 5)"},
        {Fail("SetPrinterA", 1, 1722), n.purgePrinter, "Failed to purge print jobs (Win32 error 1722)"},
        {Fail("GetPrinterW", 1, 5), n.enumJobs, "Failed to get the print job count (Win32 error 5)"},
        {Fail("GetPrinterW", 2, 1722), n.enumJobs, "Failed to get the print job count (Win32 error 1722)"},
        {Empty("GetPrinterW"), n.enumJobs, "Failed to get the print job count (Win32 error 13)"},
        {Fail("EnumJobsW", 1, 1722), n.enumJobs, "Failed to enumerate print jobs (Win32 error 1722)"},
        {Fail("EnumJobsW", 2, 5), n.enumJobs, "Failed to enumerate print jobs (Win32 error 5)"},
        {Short("EnumJobsW"), n.enumJobs, "Failed to enumerate print jobs (Win32 error 13)"},
        {Fail("GetJobW", 1, 5), n.getJob, "Failed to get info for print job #7 (Win32 error 5)"},
        {Fail("GetJobW", 2, 87), n.getJob, "Failed to get info for print job #7 (Win32 error 87)"},
        {Short("GetJobW"), n.getJob, "Failed to get info for print job #7 (Win32 error 13)"},
        {Empty("GetJobW"), n.getJob, "Failed to get info for print job #7 (Win32 error 13)"},
        {Fail("SetJobW", 1, 5), n.pauseJob, "Failed to pause print job #7 (Win32 error 5)"},
        {Fail("SetJobW", 1, 1722), n.resumeJob, "Failed to resume print job #7 (Win32 error 1722)"},
        {Fail("SetJobW", 1, 5), n.cancelJob, "Failed to cancel print job #7 (Win32 error 5)"},
        {Fail("GetJobW", 1, 5), n.setAttributes, "Failed to get info for print job #7 (Win32 error 5)"},
        {Fail("GetJobW", 1, 87), n.setAttributes, "Failed to get info for print job #7 (Win32 error 87)"},
        {Empty("GetJobW"), n.setAttributes, "Failed to get info for print job #7 (Win32 error 13)"},
        {Fail("SetJobW", 1, 5), n.setAttributes, "Failed to set print job #7's attributes (Win32 error 5)"},
        {Fail("GetJobW", 1, 5), n.position, "Failed to get info for print job #7 (Win32 error 5)"},
        {Fail("GetJobW", 2, 1722), n.position, "Failed to get info for print job #7 (Win32 error 1722)"},
        {Short("GetJobW"), n.position, "Failed to get info for print job #7 (Win32 error 13)"},
        {Fail("SetJobW", 1, 5), n.position, "Failed to position print job #7 (Win32 error 5)"},
        {Fail("OpenPrinterA", 1, 1722), n.defaultDirectory, "Failed to open print server \\\\PRINTSRV (Win32 error 1722)"},
        {Fail("GetPrinterDataExW", 1, 2), n.defaultDirectory,
         "Failed to get default data for print server \\\\PRINTSRV (Win32 error 2)"},
        {Fail("AddJobW", 2, 6), n.addJob, "Could not start a print job spooling!  Win32 error 6"},
        {Fail("AddJobW", 2, 123), n.addJob, "Could not start a print job spooling!  Win32 error 7b"},
        {Short("AddJobW"), n.addJob, "Could not start a print job spooling!  Win32 error d"},
        {Empty("AddJobW", 2), n.addJob, "Could not start a print job spooling!  Win32 error d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // The count includes the handle opened by SetUp, so the check below asks for an unchanged
        // number and not for zero.
        const DWORD handlesBefore = StandInOpenHandleCount();
        // Taken before the native runs, so that calls of earlier rows are left out.
        const DWORD firstCall = StandInCallCount();
        c.injection.Apply();
        const Result result = c.native(*this);
        // Tested as not Given, because void natives answer None and the others must answer Empty.
        EXPECT_NE(result, Result::Given) << "the native's result after a failure is 0 or null";
        // The whole text is compared, with the exception's class, so a wrong code or a neighbour's
        // wording fails the row.
        EXPECT_EQ(PendingText(env), std::string("java/lang/RuntimeException: ") + c.expected);
        ExpectNothingAfter(CallNamesSince(firstCall), c.injection.function);
        EXPECT_EQ(StandInOpenHandleCount(), handlesBefore) << "no handle is left open";
        EXPECT_EQ(jni_harness::TakeViolations(), std::vector<std::string>{});
        // Otherwise the next row would enter its native with this exception still pending.
        env.ClearPending();
    }
}

// Any other failure inside a native (here: an exception that leaves a platform call, as
// an allocation failure there would) ends it with its guard text and a 0 or null result.
// (GetSpoolDirectory makes no spooler call: there the VM's string call throws.)
// PauseJob, ResumeJob and ClosePrinter have no guard. IsLocalSpoolerRunning and
// QuitNativePrinterNotifyThread make no call that a stand-in could fail this way and
// are not in the table.
TEST_F(Failures, GuardTexts) {
    const NativeCalls n;
    // Runs the native and answers the text of what it left pending.
    using Run = std::function<std::string(Failures&)>;
    // Adapts a callable from NativeCalls. The pending exception is read and then cleared here, so
    // the loop below need not know where it came from.
    const auto call = [](Native native) -> Run {
        return [native](Failures& t) {
            EXPECT_NE(native(t), Result::Given) << "the result after the guard is 0 or null";
            const std::string pending = PendingText(t.env);
            t.env.ClearPending();
            return pending;
        };
    };
    // The two flags choose how far the monitor gets before the armed call throws. With prepare it
    // fails at GetPrinterW, guard 1; without either it fails at the first registration, guard 2;
    // with notify it must pass the registration and wake up once to fail at the next call, guard
    // 3.
    const auto monitor = [](jboolean prepare, bool notify) -> Run {
        return [prepare, notify](Failures& t) {
            MonitorThread::Setup setup;
            setup.prepare = prepare;
            MonitorThread thread(t.handle, setup);
            if (notify) {
                // The change is queued only once the thread has its hook in place, so that there
                // is a listener for it.
                EXPECT_TRUE(StandInWaitForActiveHooks("Lab Laser 1", 1, 120000));
                StandInQueueNotification("Lab Laser 1", PRINTER_CHANGE_SET_JOB, 0, nullptr, 0);
            }
            // The thread has to be finished before its hooks and its exception are looked at;
            // until then both may still change.
            EXPECT_TRUE(thread.Join());
            // A hook that was opened before the failure must have been closed on the way out.
            EXPECT_EQ(StandInActiveHooks(nullptr), 0u);
            // Written as class, colon and message, the form in which PendingText gives the
            // fixture's exceptions, so one comparison in the loop fits both.
            return thread.Pending() ? thread.Pending()->className + ": " + jni_harness::Narrow(thread.Pending()->message)
                                    : std::string("(none)");
        };
    };
    const Native usersInGroup = [](Failures& t) {
        return ResultOf(t.env.Call(t.natives.GetUsersInGroup, t.env.CallerClass(), t.env.String("LAB"), t.env.String("Staff")));
    };
    const Native sendMessage = [](Failures& t) {
        t.env.Call(t.natives.SendWindowsMessage, t.env.CallerClass(), nullptr, t.env.String("alice"), t.env.String("hi"));
        return Result::None;
    };
    const Native spoolDirectory = [](Failures& t) {
        // Armed here because throwFrom takes no fixture and so has no environment to arm. The row
        // for this native therefore has an empty throwFrom.
        t.env.ThrowFromNextStringChars();
        return ResultOf(t.env.Call(t.natives.GetSpoolDirectory, t.env.CallerClass(), t.env.String("Lab Laser 1")));
    };
    // These return a function and arm nothing yet. If they armed at once, building the table would
    // set up the failures of all rows before the first one ran.
    const auto spooler = [](const char* function) { return [function] { StandInThrowFrom(function, 1); }; };
    const auto network = [](const char* function) { return [function] { StandInNetThrowFrom(function); }; };

    const struct {
        std::function<void()> throwFrom;
        Run run;
        const char* guard;
    } cases[] = {
        {spooler("EnumPrintersW"), call(n.enumPrinters), "Unexpected error occurred in EnumPrinters!"},
        {spooler("OpenPrinterA"), call(n.openPrinter), "Unexpected error occurred in OpenPrinter!"},
        {spooler("GetPrinterW"), call(n.getPrinter), "Unexpected error occurred in GetPrinter!"},
        {spooler("SetPrinterA"), call(n.pausePrinter), "Unexpected error occurred in PausePrinter!"},
        {spooler("SetPrinterA"), call(n.resumePrinter), "Unexpected error occurred in ResumePrinter!"},
        {spooler("SetPrinterA"), call(n.purgePrinter), "Unexpected error occurred in PurgePrinter!"},
        {spooler("EnumJobsW"), call(n.enumJobs), "Unexpected error occurred in EnumJobs!"},
        {spooler("GetJobW"), call(n.getJob), "Unexpected error occurred in GetJob!"},
        {spooler("SetJobW"), call(n.cancelJob), "Unexpected error occurred in CancelJob!"},
        {spooler("SetJobW"), call(n.setAttributes), "Unexpected error occurred in SetJobAttributes!"},
        {spooler("GetJobW"), call(n.position), "Unexpected error occurred in PositionJob!"},
        {[] {}, call(spoolDirectory), "Unexpected error occurred in GetSpoolDirectory!"},
        {spooler("OpenPrinterA"), call(n.defaultDirectory), "Unexpected error occurred in GetDefaultSpoolDirectory!"},
        {spooler("AddJobW"), call(n.addJob), "Unexpected error occurred in AddJob!"},
        {spooler("ScheduleJob"), call(n.scheduleJob), "Unexpected error occurred in ScheduleJob!"},
        {spooler("GetPrinterW"), monitor(JNI_TRUE, false), "Unexpected error occurred in RunNativePrinterNotifyThread:1!"},
        {spooler("FindFirstPrinterChangeNotification"), monitor(JNI_FALSE, false),
         "Unexpected error occurred in RunNativePrinterNotifyThread:2!"},
        {spooler("FindNextPrinterChangeNotification"), monitor(JNI_FALSE, true),
         "Unexpected error occurred in RunNativePrinterNotifyThread:3!"},
        {network("NetGetDCName"), call(usersInGroup), "Unexpected error occurred in GetUsersInGroup!"},
        // With a global list already fetched, which must be freed on the way out.
        {[] {
             // The member makes the global list non-empty, so a buffer is held when the local
             // group call throws. The check for outstanding buffers below then shows whether it
             // was freed.
             StandInNetAddGlobalMember(L"Staff", L"alice");
             StandInNetThrowFrom("NetLocalGroupGetMembers");
         },
         call(usersInGroup), "Unexpected error occurred in GetUsersInGroup!"},
        {network("NetMessageBufferSend"), call(sendMessage), "Unexpected error occurred in SendWindowsMessage!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guard);
        const DWORD handlesBefore = StandInOpenHandleCount();
        // Armed after the handle count is taken and just before the run, so the failure meets this
        // row's native.
        c.throwFrom();
        EXPECT_EQ(c.run(*this), std::string("java/lang/RuntimeException: ") + c.guard);
        EXPECT_EQ(StandInOpenHandleCount(), handlesBefore) << "no handle is left open";
        // Asked in every row, though only the network natives can leave such a buffer; for the
        // others it stays at zero.
        EXPECT_EQ(StandInNetOutstandingBuffers(), 0u) << "no network buffer is left";
        EXPECT_EQ(jni_harness::TakeViolations(), std::vector<std::string>{});
    }
    // Without a guard the failure is not turned into a Java exception.
    for (const Native& unguarded : {n.pauseJob, n.resumeJob}) {
        // Armed anew for each native, so that both of them meet the failure.
        StandInThrowFrom("SetJobW", 1);
        EXPECT_EQ(unguarded(*this), Result::None);
        EXPECT_EQ(PendingText(env), "(none)");
    }
}

// An empty answer to a list is an empty list, not a failure.
TEST_F(Failures, EmptyListsAreNoFailure) {
    // Zero bytes for one call, as the size probe gives when there is nothing to list. GetPrinter
    // treats the same answer as error 13, since it needs exactly one record, whereas a list may
    // have none.
    StandInShortAnswer("EnumPrintersW", 1, 0);
    EXPECT_EQ(env.Ascii(env.Call(natives.EnumPrinters, env.CallerClass(), nullptr)), "<Printers></Printers>");
    // EnumJobs reads the printer first. That call is not touched here, so only the listing comes
    // back empty.
    StandInShortAnswer("EnumJobsW", 1, 0);
    EXPECT_EQ(env.Ascii(env.Call(natives.EnumJobs, env.CallerClass(), handle)), "<PrintJobs></PrintJobs>");
    EXPECT_EQ(PendingText(env), "(none)");
}

// Another program may delete a job between the moment Java learns of it and the call that acts on
// it. The natives here must then end quietly, without an exception.
TEST_F(Failures, AJobThatIsGoneIsNoError) {
    const struct {
        const char* what;
        const char* function;
        DWORD nthCall;
        std::function<void(Failures&)> native;
    } cases[] = {
        {"GetJob probe", "GetJobW", 1,
         [](Failures& t) {
             // Null without a pending exception is how Java learns that the job is gone. Only the
             // probe gives this result; the same error at the fill is a failure.
             EXPECT_EQ(t.env.Call(t.natives.GetJob, t.env.CallerClass(), t.handle, 7, JNI_FALSE, JNI_FALSE), nullptr);
         }},
        {"PauseJob", "SetJobW", 1, [](Failures& t) { t.env.Call(t.natives.PauseJob, t.env.CallerClass(), t.handle, 7); }},
        {"ResumeJob", "SetJobW", 1,
         [](Failures& t) { t.env.Call(t.natives.ResumeJob, t.env.CallerClass(), t.handle, 7); }},
        {"CancelJob", "SetJobW", 1,
         [](Failures& t) { t.env.Call(t.natives.CancelJob, t.env.CallerClass(), t.handle, 7); }},
        {"SetJobAttributes setting", "SetJobW", 1,
         [](Failures& t) {
             // GetJobW is left to succeed, so the refusal comes at the setting step. At the
             // reading step this native treats the same error as a failure.
             t.env.Call(t.natives.SetJobAttributes, t.env.CallerClass(), t.handle, 7, nullptr, nullptr, nullptr, 1);
         }},
        {"PositionJob reading", "GetJobW", 1,
         [](Failures& t) { t.env.Call(t.natives.PositionJob, t.env.CallerClass(), t.handle, 7, 1); }},
        {"PositionJob setting", "SetJobW", 1,
         [](Failures& t) { t.env.Call(t.natives.PositionJob, t.env.CallerClass(), t.handle, 7, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StandInFail(c.function, c.nthCall, ERROR_INVALID_PARAMETER);
        c.native(*this);
        EXPECT_EQ(PendingText(env), "(none)");
        // Keeps an unexpected exception in one row from failing the rows after it as well.
        env.ClearPending();
    }
    // Really gone jobs, not only injected answers.
    EXPECT_EQ(env.Call(natives.GetJob, env.CallerClass(), handle, 99, JNI_FALSE, JNI_FALSE), nullptr);
    env.Call(natives.CancelJob, env.CallerClass(), handle, 99);
    env.Call(natives.PositionJob, env.CallerClass(), handle, 99, 1);
    EXPECT_EQ(PendingText(env), "(none)");
}

// These two natives tell of a refusal by their result alone. A caller that ignores JNI_FALSE
// learns nothing, as no exception follows.
TEST_F(Failures, ScheduleJobAndClosePrinterReportNothing) {
    StandInFail("ScheduleJob", 1, 5);
    EXPECT_EQ(env.Call(natives.ScheduleJob, env.CallerClass(), handle, 7), JNI_FALSE);
    StandInFail("ClosePrinter", 1, 5);
    // The close takes the number out of the table even when the spooler refuses, so handle must
    // not be used after this line.
    EXPECT_EQ(env.Call(natives.ClosePrinter, env.CallerClass(), handle), JNI_FALSE);
    EXPECT_EQ(PendingText(env), "(none)");
}
