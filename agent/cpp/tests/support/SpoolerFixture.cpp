#include "SpoolerFixture.h"

namespace agent_test {

void AddStandInPrinter(const PrinterSpec& spec) {
    PRINTER_INFO_2A info{};
    info.pServerName = nullptr;
    info.pPrinterName = const_cast<char*>(spec.name);
    info.pShareName = const_cast<char*>(spec.name);
    info.pPortName = const_cast<char*>("LPT1:");
    info.pDriverName = const_cast<char*>("Generic / Text Only");
    info.pComment = const_cast<char*>(spec.comment);
    info.pPrintProcessor = const_cast<char*>("winprint");
    info.pDatatype = const_cast<char*>("RAW");
    info.Attributes = spec.attributes;
    info.Status = spec.status;
    StandInAddPrinter(&info);
}

DWORD AddStandInJob(const char* printer, const JobSpec& spec) {
    JOB_INFO_2A job{};
    job.JobId = spec.id;
    job.pMachineName = const_cast<char*>(spec.machine);
    job.pUserName = const_cast<char*>(spec.user);
    job.pDocument = const_cast<char*>(spec.document);
    job.pDatatype = const_cast<char*>("RAW");
    job.pPrintProcessor = const_cast<char*>("winprint");
    job.pDriverName = const_cast<char*>("Generic / Text Only");
    job.pStatus = const_cast<char*>(spec.statusText);
    job.Status = spec.status;
    job.Priority = 1;
    job.TotalPages = spec.totalPages;
    job.Submitted = SYSTEMTIME{2024, 3, 2, 5, 8, 7, 9, 0};
    return StandInAddJob(printer, &job);
}

std::vector<StandInCall> CallsTo(const char* function) {
    std::vector<StandInCall> calls;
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
    jni_harness::TakeViolations();
}

void AgentTest::TearDown() {
    EXPECT_EQ(jni_harness::TakeViolations(), std::vector<std::string>{});
    EXPECT_EQ(StandInOutstandingNotifyInfo(), 0u) << "notification data not freed";
    EXPECT_EQ(StandInBadNotifyInfoFrees(), 0u) << "notification data freed that was not handed out";
}

jint AgentTest::Open(const char* printerName) {
    const jint handle = env.Call(natives.OpenPrinter, env.CallerClass(), env.String(printerName));
    EXPECT_NE(handle, 0) << printerName << ": " << PendingText(env);
    return handle;
}

}  // namespace agent_test
