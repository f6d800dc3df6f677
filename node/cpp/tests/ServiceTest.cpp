// Online, Offline, Terminate and the health checks against real services in Wine's
// service control manager.
#include "ResourceFixture.h"
#include "TestServices.h"

#include "win/Text.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kAgentType[] = L"VelmoraClusteredAgent";
constexpr wchar_t kZtrType[] = L"VelmoraClusteredZTR";
constexpr DWORD kWorkerMs = 15000;

class ResourceServices : public ResourceFixture {
protected:
    void TearDown() override {
        ResourceFixture::TearDown();
        testservices::Remove(testservices::kZtr);
        testservices::Remove(testservices::kAgent);
    }

    // A ZTR resource with all it needs, over the service in `mode`.
    RESID ZtrResource(const wchar_t* mode) {
        testservices::Install(testservices::kZtr, mode);
        StandInClusterAddClassDependency(1);
        StandInClusterAddTypeDependency(L"Network Name");
        return OpenResource(kZtrType);
    }

    RESID AgentResource(const wchar_t* mode) {
        testservices::Install(testservices::kAgent, mode);
        StandInClusterAddTypeDependency(L"Print Spooler");
        return OpenResource(kAgentType);
    }

    // Online through the monitor: pending at once, then the worker's final report.
    DWORD BringOnline(RESID id) {
        EXPECT_EQ(997u, Entry().Online(id, nullptr));
        const ULONGLONG started = GetTickCount64();
        while (GetTickCount64() - started < kWorkerMs) {
            for (const StatusReport& report : FakeMonitor::Reports())
                if (report.state == kStateOnline || report.state == kStateFailed) return report.state;
            Sleep(20);
        }
        return 0;
    }

    bool Logged(const wchar_t* text, DWORD level) {
        return FakeMonitor::Logged(text, level);
    }

    static bool WaitForLine(const wchar_t* text, DWORD level, DWORD timeoutMs) {
        const ULONGLONG started = GetTickCount64();
        while (!FakeMonitor::Logged(text, level)) {
            if (GetTickCount64() - started > timeoutMs) return false;
            Sleep(20);
        }
        return true;
    }

    static long Count(const wchar_t* text) {
        const auto lines = FakeMonitor::Lines();
        return static_cast<long>(
            std::count_if(lines.begin(), lines.end(), [&](const LogLine& line) { return line.text == text; }));
    }

    // The service's process, opened to wait for its end.
    static win::UniqueHandle ServiceProcess(const wchar_t* name, DWORD* processId) {
        testservices::State(name, processId);
        return win::UniqueHandle(*processId != 0 ? OpenProcess(SYNCHRONIZE, FALSE, *processId) : nullptr);
    }
};

TEST_F(ResourceServices, OnlineRestartsAServiceThatAlreadyRunsAndReportsOnline) {
    RESID id = ZtrResource(L"run");
    ASSERT_NE(nullptr, id);
    testservices::Start(testservices::kZtr);
    DWORD before = 0;
    ASSERT_TRUE(testservices::WaitForState(testservices::kZtr, SERVICE_RUNNING, 5000));
    testservices::State(testservices::kZtr, &before);

    ASSERT_EQ(kStateOnline, BringOnline(id)) << Describe(FakeMonitor::Lines());
    DWORD after = 0;
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), testservices::State(testservices::kZtr, &after));
    EXPECT_NE(before, after) << "the running service was not stopped before the start";
    EXPECT_TRUE(Logged(L"Online request.\n", 0));
    EXPECT_TRUE(Logged(L"The 'Velmora4' service is now online.\n", 0)) << Describe(FakeMonitor::Lines());
    EXPECT_NE(std::wstring::npos, Calls().find(L"SetEnvironment Velmora4"));
    EXPECT_TRUE(Entry().LooksAlive(id));
    EXPECT_TRUE(Entry().IsAlive(id));
    for (const StatusReport& report : FakeMonitor::Reports()) EXPECT_EQ(monitorHandle_, report.handle);

    FakeMonitor::ClearRecords();
    EXPECT_EQ(997u, Entry().Offline(id));
    ASSERT_TRUE(FakeMonitor::WaitForState(monitorHandle_, kStateOffline, kWorkerMs)) << Describe(FakeMonitor::Lines());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), testservices::State(testservices::kZtr));
    EXPECT_TRUE(Logged(L"Offline request.\n", 0));
    EXPECT_TRUE(Logged(L"OfflineThread: Service is now offline.\n", 0)) << Describe(FakeMonitor::Lines());
    EXPECT_NE(std::wstring::npos, Calls().find(L"RemoveEnvironment Velmora4"));

    EXPECT_FALSE(Entry().IsAlive(id));
    EXPECT_TRUE(Logged(L"CheckIsAlive: Verification of the 'Velmora4' service failed. Error: 6.\n", 2))
        << Describe(FakeMonitor::Lines());
}

TEST_F(ResourceServices, LooksAliveTurnsFalseWhenTheServiceStopsBehindTheResource) {
    RESID id = AgentResource(L"run");
    ASSERT_NE(nullptr, id);
    ASSERT_EQ(kStateOnline, BringOnline(id)) << Describe(FakeMonitor::Lines());
    EXPECT_TRUE(Entry().LooksAlive(id));
    testservices::Install(testservices::kAgent, L"run");  // stops it
    EXPECT_FALSE(Entry().LooksAlive(id));
    EXPECT_TRUE(Logged(L"CheckIsAlive: Verification of the 'Velmora4_Remote' service failed. Error: 1062.\n", 2))
        << Describe(FakeMonitor::Lines());
}

TEST_F(ResourceServices, SlowStartReportsPendingWithRisingCheckpoints) {
    RESID id = AgentResource(L"slow");
    ASSERT_NE(nullptr, id);
    ASSERT_EQ(kStateOnline, BringOnline(id)) << Describe(FakeMonitor::Lines());
    const std::vector<StatusReport> reports = FakeMonitor::Reports();
    ASSERT_GE(reports.size(), 3u);
    DWORD last = 0;
    for (size_t i = 0; i + 1 < reports.size(); ++i) {
        EXPECT_EQ(kStateOnlinePending, reports[i].state);
        EXPECT_GE(reports[i].checkPoint, last);
        last = reports[i].checkPoint;
    }
    EXPECT_EQ(kStateOnline, reports.back().state);
    EXPECT_GE(last, 3u) << "the service's checkpoints did not move the resource's";
    EXPECT_TRUE(Logged(L"The 'Velmora4_Remote' service is now online.\n", 0));
}

TEST_F(ResourceServices, ServiceThatNeverRunsFailsTheResourceWith1077) {
    RESID id = ZtrResource(L"refuse");
    ASSERT_NE(nullptr, id);
    ASSERT_EQ(kStateFailed, BringOnline(id)) << Describe(FakeMonitor::Lines());
    EXPECT_TRUE(Logged(L"OnlineThread: Failed to start the 'Velmora4' service. Error: 1077.\n", 2))
        << Describe(FakeMonitor::Lines());
    EXPECT_TRUE(Logged(L"OnlineThread: Error 1077 bringing resource online.\n", 2));
    EXPECT_FALSE(Entry().IsAlive(id));
}

TEST_F(ResourceServices, MissingRequiredDependencyFailsBeforeTheServiceStarts) {
    struct Case {
        bool storage;
        bool networkName;
        const wchar_t* text;
    } cases[] = {
        {false, true, L"VerifyRequiredDependencies: Missing storage resource dependency. Error: 5002.\n"},
        {true, false, L"VerifyRequiredDependencies: Missing a required depencency on 'Network Name'. Error: 5002.\n"},
    };
    testservices::Install(testservices::kZtr, L"run");
    for (const Case& c : cases) {
        FakeMonitor::ClearRecords();
        StandInClusterReset();
        if (c.storage) StandInClusterAddClassDependency(1);
        if (c.networkName) StandInClusterAddTypeDependency(L"Network Name");
        RESID id = OpenResource(kZtrType);
        ASSERT_NE(nullptr, id);
        ASSERT_EQ(kStateFailed, BringOnline(id)) << Describe(FakeMonitor::Lines());
        EXPECT_TRUE(Logged(c.text, 2)) << Describe(FakeMonitor::Lines());
        EXPECT_TRUE(Logged(L"OnlineThread: Required dependency not found. Error: 5002.\n", 2));
        EXPECT_TRUE(Logged(L"OnlineThread: Error 5002 bringing resource online.\n", 2));
        EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), testservices::State(testservices::kZtr));
        Entry().Close(id);
        opened_ = nullptr;
        EXPECT_EQ(0, StandInClusterOpenHandles());
    }
}

TEST_F(ResourceServices, TerminateStopsARunningServiceWithoutKillingIt) {
    RESID id = ZtrResource(L"run");
    ASSERT_NE(nullptr, id);
    ASSERT_EQ(kStateOnline, BringOnline(id)) << Describe(FakeMonitor::Lines());
    Entry().Terminate(id);
    EXPECT_TRUE(Logged(L"Terminate request.\n", 0));
    EXPECT_TRUE(Logged(L"Terminate: The 'Velmora4' service stopped.\n", 0) ||
                Logged(L"Terminate: Service died; status = 1062.\n", 0))
        << Describe(FakeMonitor::Lines());
    for (const LogLine& line : FakeMonitor::Lines())
        EXPECT_EQ(std::wstring::npos, line.text.find(L"Terminating processid")) << "a stopped service was killed";
    EXPECT_TRUE(testservices::WaitForState(testservices::kZtr, SERVICE_STOPPED, 5000));
    EXPECT_FALSE(Entry().IsAlive(id));
}

// Terminate's rounds end after 100 rounds or 30 seconds from the first control,
// whichever comes first, and the process that still runs is ended. Two services that
// never stop: one that refuses STOP at once (the rounds run out), one whose handler
// never returns from STOP, so that the manager holds each control until its own time-out
// (only the clock ends the rounds). These are the two long tests.
class TerminateBounds : public ResourceServices {
protected:
    // `endedHere`: whether the process still runs when the rounds give up (Wine's manager
    // ends a process whose handler does not return).
    void GivesUpThenEndsTheProcess(const wchar_t* mode, const std::vector<std::string>& handled, bool endedHere) {
        RESID id = AgentResource(mode);
        ASSERT_NE(nullptr, id);
        ASSERT_EQ(kStateOnline, BringOnline(id)) << Describe(FakeMonitor::Lines());
        DWORD processId = 0;
        const win::UniqueHandle process = ServiceProcess(testservices::kAgent, &processId);
        ASSERT_TRUE(process);

        const ULONGLONG started = GetTickCount64();
        Entry().Terminate(id);
        const ULONGLONG elapsed = GetTickCount64() - started;
        const long retries = Count(L"Terminate: retrying...\n");
        // 100 rounds are 99 pauses of 300 ms; else the clock ran out first.
        EXPECT_TRUE(retries == 99 || elapsed >= 29700) << elapsed << " ms, " << retries << " retries";
        EXPECT_LE(retries, 99);
        EXPECT_LT(elapsed, 40000u) << "the rounds outlasted their 30 seconds";
        EXPECT_TRUE(Logged(L"Terminate: Service did not stop; giving up.\n", 2)) << Describe(FakeMonitor::Lines());
        const std::wstring killed = L"Terminate: Terminating processid " + std::to_wstring(processId) + L"\n";
        if (endedHere) EXPECT_TRUE(Logged(killed.c_str(), 0)) << Describe(FakeMonitor::Lines());
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.Get(), 5000)) << "the service process still runs";
        EXPECT_EQ(handled, testservices::Controls(testservices::kAgent)) << "the controls that reached the service";
    }
};

TEST_F(TerminateBounds, AServiceThatRefusesStop) { GivesUpThenEndsTheProcess(L"ignore-stop", {}, true); }

TEST_F(TerminateBounds, AServiceWhoseHandlerNeverReturns) { GivesUpThenEndsTheProcess(L"stall-stop", {"stop"}, false); }

TEST_F(ResourceServices, TerminateEndsAServiceProcessThatOutlivesItsService) {
    RESID id = ZtrResource(L"linger");
    ASSERT_NE(nullptr, id);
    ASSERT_EQ(kStateOnline, BringOnline(id)) << Describe(FakeMonitor::Lines());
    DWORD processId = 0;
    const win::UniqueHandle process = ServiceProcess(testservices::kZtr, &processId);
    ASSERT_TRUE(process);
    Entry().Terminate(id);
    EXPECT_TRUE(Logged(L"Terminate: The 'Velmora4' service stopped.\n", 0) ||
                Logged(L"Terminate: Service died; status = 1062.\n", 0))
        << Describe(FakeMonitor::Lines());
    const std::wstring killed = L"Terminate: Terminating processid " + std::to_wstring(processId) + L"\n";
    EXPECT_TRUE(Logged(killed.c_str(), 0)) << Describe(FakeMonitor::Lines());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.Get(), 5000)) << "the service process still runs";
}

TEST_F(ResourceServices, OfflineWithoutAServiceReportsOfflineAtOnce) {
    RESID id = AgentResource(L"run");
    ASSERT_NE(nullptr, id);
    EXPECT_EQ(997u, Entry().Offline(id));
    ASSERT_TRUE(FakeMonitor::WaitForState(monitorHandle_, kStateOffline, kWorkerMs)) << Describe(FakeMonitor::Lines());
    const std::vector<StatusReport> reports = FakeMonitor::Reports();
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(1u, reports[0].checkPoint);
    for (const LogLine& line : FakeMonitor::Lines())
        EXPECT_EQ(std::wstring::npos, line.text.find(L"OfflineThread")) << "no service to stop";
    EXPECT_EQ(std::wstring::npos, Calls().find(L"RemoveEnvironment"));
    EXPECT_TRUE(testservices::Controls(testservices::kAgent).empty());
}

TEST_F(ResourceServices, OfflineToldToStopRemovesTheEnvironmentAndReportsFailed) {
    RESID id = AgentResource(L"ignore-stop");
    ASSERT_NE(nullptr, id);
    ASSERT_EQ(kStateOnline, BringOnline(id)) << Describe(FakeMonitor::Lines());
    FakeMonitor::ClearRecords();
    StandInClusterReset();
    EXPECT_EQ(997u, Entry().Offline(id));
    ASSERT_TRUE(WaitForLine(L"OfflineThread: retrying...\n", 0, kWorkerMs)) << Describe(FakeMonitor::Lines());
    Entry().Close(id);  // ends the worker before the entry goes
    opened_ = nullptr;
    const std::vector<StatusReport> reports = FakeMonitor::Reports();
    ASSERT_EQ(1u, reports.size()) << "one report, when the worker ended";
    EXPECT_EQ(kStateFailed, reports[0].state);
    EXPECT_NE(std::wstring::npos, Calls().find(L"RemoveEnvironment Velmora4_Remote"));
    EXPECT_FALSE(Logged(L"OfflineThread: Service is now offline.\n", 0));
}

TEST_F(ResourceServices, CloseEndsAWorkerThatIsStillBringingTheResourceOnline) {
    RESID id = AgentResource(L"slow");
    ASSERT_NE(nullptr, id);
    EXPECT_EQ(997u, Entry().Online(id, nullptr));
    ASSERT_TRUE(FakeMonitor::WaitForState(monitorHandle_, kStateOnlinePending, 5000));
    Entry().Close(id);
    opened_ = nullptr;
    const std::vector<StatusReport> reports = FakeMonitor::Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(kStateFailed, reports.back().state) << "the worker had not ended when Close returned";
    Sleep(600);
    EXPECT_EQ(reports.size(), FakeMonitor::Reports().size()) << "the worker reported after Close";
}

TEST_F(ResourceServices, MonitorEndingAPendingRequestEndsTheWorkerPending) {
    RESID id = AgentResource(L"slow");
    ASSERT_NE(nullptr, id);
    FakeMonitor::SetStatusAnswer(1);
    EXPECT_EQ(997u, Entry().Online(id, nullptr));
    ASSERT_TRUE(FakeMonitor::WaitForState(monitorHandle_, kStateOnlinePending, 5000));
    Sleep(1000);
    const std::vector<StatusReport> reports = FakeMonitor::Reports();
    ASSERT_EQ(2u, reports.size()) << "the worker went on after the monitor's answer";
    EXPECT_EQ(kStateOnlinePending, reports[1].state);
}

}  // namespace
