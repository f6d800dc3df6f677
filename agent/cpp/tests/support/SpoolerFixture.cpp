#include "SpoolerFixture.h"

namespace agent_test {

void AddStandInPrinter(const StandInPrinterRecord& definition) {
    // Members not set below stay null or zero, among them the separator file and the device mode.
    PRINTER_INFO_2W info{};
    info.pServerName = nullptr;
    info.pPrinterName = definition.name.text;
    info.pShareName = definition.name.text;
    info.pPortName = Text(L"LPT1:");
    info.pDriverName = Text(L"Generic / Text Only");
    info.pComment = definition.comment.text;
    info.pPrintProcessor = Text(L"winprint");
    info.pDatatype = Text(L"RAW");
    info.Attributes = definition.attributes;
    info.Status = definition.status;
    StandInAddPrinter(&info);
}

// Add the printer first, or the result is 0 instead of a job id.
DWORD AddStandInJob(const StandInText& printer, const StandInJobRecord& definition) {
    JOB_INFO_2W job{};
    job.JobId = definition.id;
    job.pMachineName = definition.machine.text;
    job.pUserName = definition.user.text;
    job.pDocument = definition.document.text;
    job.pNotifyName = definition.notifyName.text;
    job.pDatatype = Text(L"RAW");
    job.pPrintProcessor = Text(L"winprint");
    job.pDriverName = Text(L"Generic / Text Only");
    job.pStatus = definition.statusText.text;
    job.Status = definition.status;
    job.Priority = 1;
    job.TotalPages = definition.totalPages;
    // SYSTEMTIME puts the day of the week before the day: 2024, 3, 2, 5 is Tuesday, 5 March 2024,
    // followed by 08:07:09.
    job.Submitted = SYSTEMTIME{2024, 3, 2, 5, 8, 7, 9, 0};
    return StandInAddJob(printer.text, &job);
}

std::vector<StandInCall> CallsTo(const char* function) {
    std::vector<StandInCall> calls;
    // The count is read once, so calls that another thread logs during the loop are left out.
    const DWORD count = StandInCallCount();
    for (DWORD i = 0; i < count; ++i) {
        StandInCall call{};
        if (StandInGetCall(i, &call) && std::string(call.function) == function) calls.push_back(call);
    }
    return calls;
}

std::string PendingText(const jni_harness::FakeEnv& env) {
    const auto pending = env.Pending();
    if (!pending) return "(none)";
    return pending->className + ": " + jni_harness::Narrow(pending->message);
}

void AgentTest::SetUp() {
    StandInReset();
    StandInNetReset();
    // This list is discarded; TearDown() expects the next one to be empty.
    jni_harness::TakeViolations();
}

// EXPECT rather than ASSERT lets one run report every kind of leak.
void AgentTest::TearDown() {
    EXPECT_EQ(jni_harness::TakeViolations(), std::vector<std::string>{});
    EXPECT_EQ(StandInOutstandingNotifyInfo(), 0u) << "notification data not freed";
    EXPECT_EQ(StandInBadNotifyInfoFrees(), 0u) << "notification data freed that was not handed out";
    EXPECT_EQ(StandInNetOutstandingBuffers(), 0u) << "network management buffers not freed";
    EXPECT_EQ(StandInNetBadFrees(), 0u) << "network management buffers freed that were not handed out";
}

jint AgentTest::Open(const char* printerName) {
    // A failed open marks the test as failed but does not stop it: the caller still gets the 0.
    const jint handle = env.Call(natives.OpenPrinter, env.CallerClass(), env.String(printerName));
    EXPECT_NE(handle, 0) << printerName << ": " << PendingText(env);
    return handle;
}

}  // namespace agent_test
