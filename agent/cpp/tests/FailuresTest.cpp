// What reaches Java when the spooler refuses: one table of every native's failure text
// (and its result), and the one error that is no failure: ERROR_INVALID_PARAMETER, the
// spooler's word for a job that is gone.
#include "SpoolerFixture.h"

#include <functional>

using namespace agent_test;

namespace {

class Failures : public AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        StandInSetServer("\\\\PRINTSRV");
        const char directory[] = "C:\\spool";
        StandInSetServerData("DefaultSpoolDirectory", REG_SZ, directory, sizeof directory);
        AddStandInPrinter({"Lab Laser 1"});
        AddStandInJob("Lab Laser 1", {7});
        handle = Open("Lab Laser 1");
    }

public:
    jint handle = 0;
};

struct FailureCase {
    const char* function;  // the spooler function that fails
    DWORD nthCall;         // 1: its next call (the size probe), 2: the one after (the fill)
    DWORD error;
    const char* expected;  // the RuntimeException's text
};

}  // namespace

TEST_F(Failures, EveryNativeReportsItsOwnText) {
    using Native = std::function<bool(Failures&)>;  // true when the result is 0 / null
    const auto enumPrinters = [](Failures& t) {
        return t.env.Call(t.natives.EnumPrinters, t.env.CallerClass(), nullptr) == nullptr;
    };
    const auto getPrinter = [](Failures& t) {
        return t.env.Call(t.natives.GetPrinter, t.env.CallerClass(), t.handle) == nullptr;
    };
    const auto enumJobs = [](Failures& t) { return t.env.Call(t.natives.EnumJobs, t.env.CallerClass(), t.handle) == nullptr; };
    const auto getJob = [](Failures& t) {
        return t.env.Call(t.natives.GetJob, t.env.CallerClass(), t.handle, 7, JNI_FALSE, JNI_FALSE) == nullptr;
    };
    const auto setAttributes = [](Failures& t) {
        t.env.Call(t.natives.SetJobAttributes, t.env.CallerClass(), t.handle, 7, t.env.String("m"), t.env.String("u"),
                   t.env.String("d"), 1);
        return true;
    };
    const auto position = [](Failures& t) {
        t.env.Call(t.natives.PositionJob, t.env.CallerClass(), t.handle, 7, 1);
        return true;
    };
    const auto defaultDirectory = [](Failures& t) {
        return t.env.Call(t.natives.GetDefaultSpoolDirectory, t.env.CallerClass(), t.env.String("\\\\PRINTSRV")) ==
               nullptr;
    };
    const auto addJob = [](Failures& t) { return t.env.Call(t.natives.AddJob, t.env.CallerClass(), t.handle) == nullptr; };
    const auto control = [](void(JNICALL * AgentNatives::*native)(JNIEnv*, jclass, jint)) {
        return [native](Failures& t) {
            t.env.Call(t.natives.*native, t.env.CallerClass(), t.handle);
            return true;
        };
    };
    const auto jobControl = [](void(JNICALL * AgentNatives::*native)(JNIEnv*, jclass, jint, jint)) {
        return [native](Failures& t) {
            t.env.Call(t.natives.*native, t.env.CallerClass(), t.handle, 7);
            return true;
        };
    };

    const struct {
        FailureCase failure;
        Native native;
    } cases[] = {
        {{"EnumPrintersA", 1, 1722, "Failed to enumerate printers (Win32 error 1722)"}, enumPrinters},
        {{"EnumPrintersA", 2, 5, "Failed to enumerate printers (Win32 error 5)"}, enumPrinters},
        {{"GetPrinterA", 1, 6, "Failed to get printer info (Win32 error 6)"}, getPrinter},
        {{"GetPrinterA", 2, 5, "Failed to get printer info (Win32 error 5)"}, getPrinter},
        {{"SetPrinterA", 1, 5, "Failed to pause the printer (Win32 error 5)"}, control(&AgentNatives::PausePrinter)},
        {{"SetPrinterA", 1, 5, "Failed to resume the printer (Win32 error 5)"}, control(&AgentNatives::ResumePrinter)},
        {{"SetPrinterA", 1, 1722, "Failed to purge print jobs (Win32 error 1722)"}, control(&AgentNatives::PurgePrinter)},
        {{"GetPrinterA", 1, 5, "Failed to get the print job count (Win32 error 5)"}, enumJobs},
        {{"GetPrinterA", 2, 1722, "Failed to get the print job count (Win32 error 1722)"}, enumJobs},
        {{"EnumJobsA", 1, 1722, "Failed to enumerate print jobs (Win32 error 1722)"}, enumJobs},
        {{"EnumJobsA", 2, 5, "Failed to enumerate print jobs (Win32 error 5)"}, enumJobs},
        {{"GetJobA", 1, 5, "Failed to get info for print job #7 (Win32 error 5)"}, getJob},
        {{"GetJobA", 2, 87, "Failed to get info for print job #7 (Win32 error 87)"}, getJob},
        {{"SetJobA", 1, 5, "Failed to pause print job #7 (Win32 error 5)"}, jobControl(&AgentNatives::PauseJob)},
        {{"SetJobA", 1, 1722, "Failed to resume print job #7 (Win32 error 1722)"}, jobControl(&AgentNatives::ResumeJob)},
        {{"SetJobA", 1, 5, "Failed to cancel print job #7 (Win32 error 5)"}, jobControl(&AgentNatives::CancelJob)},
        {{"GetJobA", 1, 5, "Failed to get info for print job #7 (Win32 error 5)"}, setAttributes},
        {{"GetJobA", 1, 87, "Failed to get info for print job #7 (Win32 error 87)"}, setAttributes},
        {{"SetJobA", 1, 5, "Failed to set print job #7's attributes (Win32 error 5)"}, setAttributes},
        {{"GetJobA", 1, 5, "Failed to get info for print job #7 (Win32 error 5)"}, position},
        {{"GetJobA", 2, 1722, "Failed to get info for print job #7 (Win32 error 1722)"}, position},
        {{"SetJobA", 1, 5, "Failed to position print job #7 (Win32 error 5)"}, position},
        {{"OpenPrinterA", 1, 1722, "Failed to open print server \\\\PRINTSRV (Win32 error 1722)"}, defaultDirectory},
        {{"GetPrinterDataExA", 1, 2, "Failed to get default data for print server \\\\PRINTSRV (Win32 error 2)"},
         defaultDirectory},
        {{"AddJobA", 2, 6, "Could not start a print job spooling!  Win32 error 6"}, addJob},
        {{"AddJobA", 2, 123, "Could not start a print job spooling!  Win32 error 7b"}, addJob},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure.expected);
        const DWORD handlesBefore = StandInOpenHandleCount();
        StandInFail(c.failure.function, c.failure.nthCall, c.failure.error);
        EXPECT_TRUE(c.native(*this)) << "the native's result after a failure is 0 or null";
        EXPECT_EQ(PendingText(env), std::string("java/lang/RuntimeException: ") + c.failure.expected);
        EXPECT_EQ(StandInOpenHandleCount(), handlesBefore) << "no handle is left open";
        EXPECT_EQ(jni_harness::TakeViolations(), std::vector<std::string>{});
        env.ClearPending();
    }
}

TEST_F(Failures, AJobThatIsGoneIsNoError) {
    const struct {
        const char* what;
        const char* function;
        DWORD nthCall;
        std::function<void(Failures&)> native;
    } cases[] = {
        {"GetJob probe", "GetJobA", 1,
         [](Failures& t) {
             EXPECT_EQ(t.env.Call(t.natives.GetJob, t.env.CallerClass(), t.handle, 7, JNI_FALSE, JNI_FALSE), nullptr);
         }},
        {"PauseJob", "SetJobA", 1, [](Failures& t) { t.env.Call(t.natives.PauseJob, t.env.CallerClass(), t.handle, 7); }},
        {"ResumeJob", "SetJobA", 1,
         [](Failures& t) { t.env.Call(t.natives.ResumeJob, t.env.CallerClass(), t.handle, 7); }},
        {"CancelJob", "SetJobA", 1,
         [](Failures& t) { t.env.Call(t.natives.CancelJob, t.env.CallerClass(), t.handle, 7); }},
        {"SetJobAttributes setting", "SetJobA", 1,
         [](Failures& t) {
             t.env.Call(t.natives.SetJobAttributes, t.env.CallerClass(), t.handle, 7, nullptr, nullptr, nullptr, 1);
         }},
        {"PositionJob reading", "GetJobA", 1,
         [](Failures& t) { t.env.Call(t.natives.PositionJob, t.env.CallerClass(), t.handle, 7, 1); }},
        {"PositionJob setting", "SetJobA", 1,
         [](Failures& t) { t.env.Call(t.natives.PositionJob, t.env.CallerClass(), t.handle, 7, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StandInFail(c.function, c.nthCall, ERROR_INVALID_PARAMETER);
        c.native(*this);
        EXPECT_EQ(PendingText(env), "(none)");
        env.ClearPending();
    }
    // Really gone jobs, not only injected answers.
    EXPECT_EQ(env.Call(natives.GetJob, env.CallerClass(), handle, 99, JNI_FALSE, JNI_FALSE), nullptr);
    env.Call(natives.CancelJob, env.CallerClass(), handle, 99);
    env.Call(natives.PositionJob, env.CallerClass(), handle, 99, 1);
    EXPECT_EQ(PendingText(env), "(none)");
}

TEST_F(Failures, ScheduleJobAndClosePrinterReportNothing) {
    StandInFail("ScheduleJob", 1, 5);
    EXPECT_EQ(env.Call(natives.ScheduleJob, env.CallerClass(), handle, 7), JNI_FALSE);
    StandInFail("ClosePrinter", 1, 5);
    EXPECT_EQ(env.Call(natives.ClosePrinter, env.CallerClass(), handle), JNI_FALSE);
    EXPECT_EQ(PendingText(env), "(none)");
}
