#include "SpoolerFixture.h"

namespace agent_test {

void AddStandInPrinter(const PrinterSpec& definition) {
    PRINTER_INFO_2A info{};
    info.pServerName = nullptr;
    info.pPrinterName = const_cast<char*>(definition.name);
    info.pShareName = const_cast<char*>(definition.name);
    info.pPortName = const_cast<char*>("LPT1:");
    info.pDriverName = const_cast<char*>("Generic / Text Only");
    info.pComment = const_cast<char*>(definition.comment);
    info.pPrintProcessor = const_cast<char*>("winprint");
    info.pDatatype = const_cast<char*>("RAW");
    info.Attributes = definition.attributes;
    info.Status = definition.status;
    StandInAddPrinter(&info);
}

DWORD AddStandInJob(const char* printer, const JobSpec& definition) {
    JOB_INFO_2A job{};
    job.JobId = definition.id;
    job.pMachineName = const_cast<char*>(definition.machine);
    job.pUserName = const_cast<char*>(definition.user);
    job.pDocument = const_cast<char*>(definition.document);
    job.pDatatype = const_cast<char*>("RAW");
    job.pPrintProcessor = const_cast<char*>("winprint");
    job.pDriverName = const_cast<char*>("Generic / Text Only");
    job.pStatus = const_cast<char*>(definition.statusText);
    job.Status = definition.status;
    job.Priority = 1;
    job.TotalPages = definition.totalPages;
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
    StandInNetReset();
    jni_harness::TakeViolations();
}

void AgentTest::TearDown() {
    EXPECT_EQ(jni_harness::TakeViolations(), std::vector<std::string>{});
    EXPECT_EQ(StandInOutstandingNotifyInfo(), 0u) << "notification data not freed";
    EXPECT_EQ(StandInBadNotifyInfoFrees(), 0u) << "notification data freed that was not handed out";
    EXPECT_EQ(StandInNetOutstandingBuffers(), 0u) << "network management buffers not freed";
    EXPECT_EQ(StandInNetBadFrees(), 0u) << "network management buffers freed that were not handed out";
}

jint AgentTest::Open(const char* printerName) {
    const jint handle = env.Call(natives.OpenPrinter, env.CallerClass(), env.String(printerName));
    EXPECT_NE(handle, 0) << printerName << ": " << PendingText(env);
    return handle;
}

}  // namespace agent_test
