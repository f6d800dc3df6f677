// Online, Offline, Terminate and the health checks against real services in Wine's
// service control manager.
#include "ServiceFixture.h"

#include <string>
#include <thread>
#include <vector>

namespace {

// The service is started by hand first, so that Online meets one that already runs. The case then
// follows the same resource through Offline, because the check that fails at the end depends on
// what Offline leaves behind.
TEST_F(ResourceServices, OnlineRestartsAServiceThatAlreadyRunsAndReportsOnline) {
    RESID id = ZtrResource(L"run");
    ASSERT_NE(nullptr, id);
    testservices::Start(testservices::kZtr);
    DWORD before = 0;
    ASSERT_TRUE(testservices::WaitForState(testservices::kZtr, SERVICE_RUNNING, 5000));
    // The process id is read only once the service is RUNNING, when it surely has a process of its
    // own to compare with the one after Online.
    testservices::State(testservices::kZtr, &before);

    ASSERT_EQ(kStateOnline, BringOnline(id)) << Describe(FakeMonitor::Lines());
    DWORD after = 0;
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), testservices::State(testservices::kZtr, &after));
    // A service keeps its process id for as long as it runs, so a different id shows that the old
    // process was replaced and not merely reported online.
    EXPECT_NE(before, after) << "the running service was not stopped before the start";
    EXPECT_TRUE(Logged(L"Online request.\n", 0));
    EXPECT_TRUE(Logged(L"The 'Velmora4' service is now online.\n", 0)) << Describe(FakeMonitor::Lines());
    EXPECT_NE(std::wstring::npos, Calls().find(L"SetEnvironment Velmora4"));
    EXPECT_TRUE(Entry().LooksAlive(id));
    EXPECT_TRUE(Entry().IsAlive(id));
    for (const StatusReport& report : FakeMonitor::Reports()) EXPECT_EQ(monitorHandle_, report.handle);

    // Without this the wait and the log checks below could be met by records of the Online phase.
    FakeMonitor::ClearRecords();
    // 997 is ERROR_IO_PENDING: the call only hands the work to a worker, so the service's state
    // may be read only after the worker has reported Offline.
    EXPECT_EQ(997u, Entry().Offline(id));
    ASSERT_TRUE(FakeMonitor::WaitForState(monitorHandle_, kStateOffline, kWorkerMs)) << Describe(FakeMonitor::Lines());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), testservices::State(testservices::kZtr));
    EXPECT_TRUE(Logged(L"Offline request.\n", 0));
    EXPECT_TRUE(Logged(L"OfflineThread: Service is now offline.\n", 0)) << Describe(FakeMonitor::Lines());
    EXPECT_NE(std::wstring::npos, Calls().find(L"RemoveEnvironment Velmora4"));

    EXPECT_FALSE(Entry().IsAlive(id));
    // Error 6 is ERROR_INVALID_HANDLE. After Offline the resource holds no service handle, so the
    // check fails on the handle itself and not with 1062, which needs a handle to a stopped
    // service.
    EXPECT_TRUE(Logged(L"CheckIsAlive: Verification of the 'Velmora4' service failed. Error: 6.\n", 2))
        << Describe(FakeMonitor::Lines());
}

// Here the service stops without an Offline, so the resource still holds its handle and the check
// fails with 1062, ERROR_SERVICE_NOT_ACTIVE.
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

// The monitor's check runs beside the worker: an Offline that ends while the check is
// under way lets go of the resource's service handle, and the check still verifies
// through it (the service stopped: 1062) rather than through a closed handle (6).
TEST_F(ResourceServices, IsAliveKeepsItsServiceHandleWhileOfflineLetsGoOfIt) {
    RESID id = AgentResource(L"run");
    ASSERT_NE(nullptr, id);
    ASSERT_EQ(kStateOnline, BringOnline(id)) << Describe(FakeMonitor::Lines());
    // The gate must be closed before the checking thread starts, or the check could pass through
    // it before Offline has done anything.
    StandInClusterHoldVerify();
    // It starts as TRUE so that the FALSE expected at the end can only have come from the check.
    BOOL alive = TRUE;
    std::thread check([&] { alive = Entry().IsAlive(id); });
    // The result is kept and asserted after the join. A fatal assertion here would leave the
    // function while the thread is still joinable, and the destructor of std::thread would then
    // end the whole test program. For the same reason the block below uses EXPECT and not ASSERT.
    const bool held = StandInClusterWaitVerifyHeld(kWorkerMs);
    if (held) {
        EXPECT_EQ(997u, Entry().Offline(id));
        EXPECT_TRUE(FakeMonitor::WaitForState(monitorHandle_, kStateOffline, kWorkerMs))
            << Describe(FakeMonitor::Lines());
    }
    // The release has to come before the join, since the check waits at the gate. By now Offline
    // has reported, so the check verifies a service that is already stopped.
    StandInClusterReleaseVerify();
    check.join();
    ASSERT_TRUE(held) << "the check never reached the service";
    EXPECT_FALSE(alive);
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
    // The last report is the final state and is left out: with three reports, indexes 0 and 1 must
    // be pending and index 2 is checked after the loop. Equal neighbouring checkpoints are
    // allowed, because two reports may fall within one step of the service.
    for (size_t i = 0; i + 1 < reports.size(); ++i) {
        EXPECT_EQ(kStateOnlinePending, reports[i].state);
        EXPECT_GE(reports[i].checkPoint, last);
        last = reports[i].checkPoint;
    }
    EXPECT_EQ(kStateOnline, reports.back().state);
    // The service goes from checkpoint 1 to 5 in steps of 300 ms and runs about 1.5 seconds after
    // its first report. Asking for 3 and not 5 leaves room for steps that the worker did not see.
    EXPECT_GE(last, 3u) << "the service's checkpoints did not move the resource's";
    EXPECT_TRUE(Logged(L"The 'Velmora4_Remote' service is now online.\n", 0));
}

TEST_F(ResourceServices, ServiceThatNeverRunsFailsTheResourceWith1077) {
    RESID id = ZtrResource(L"refuse");
    ASSERT_NE(nullptr, id);
    ASSERT_EQ(kStateFailed, BringOnline(id)) << Describe(FakeMonitor::Lines());
    // The service reports START_PENDING and then STOPPED at once. Wine's manager answers
    // the start from the state it reads after the first report: START_PENDING gives
    // success, and the status poll then finds the service stopped (1077); STOPPED, when
    // the second report came first, makes the start itself fail with 1053. Either way the
    // resource fails with 1077.
    EXPECT_TRUE(Logged(L"OnlineThread: Failed to start the 'Velmora4' service. Error: 1077.\n", 2) ||
                Logged(L"OnlineThread: Failed to start the 'Velmora4' service. Error: 1053.\n", 2))
        << Describe(FakeMonitor::Lines());
    EXPECT_TRUE(Logged(L"OnlineThread: Error 1077 bringing resource online.\n", 2));
    EXPECT_FALSE(Entry().IsAlive(id));
}

// Each case leaves out one of the two dependencies and expects the log line for that one. 5002 is
// ERROR_DEPENDENCY_NOT_FOUND.
TEST_F(ResourceServices, MissingRequiredDependencyFailsBeforeTheServiceStarts) {
    struct Case {
        bool storage;
        bool networkName;
        const wchar_t* text;
    } cases[] = {
        {false, true, L"VerifyRequiredDependencies: Missing storage resource dependency. Error: 5002.\n"},
        {true, false, L"VerifyRequiredDependencies: Missing a required depencency on 'Network Name'. Error: 5002.\n"},
    };
    // The service is installed once for both cases. A failed Online must leave it untouched, which
    // the SERVICE_STOPPED check in each turn confirms.
    testservices::Install(testservices::kZtr, L"run");
    for (const Case& c : cases) {
        FakeMonitor::ClearRecords();
        // This drops the dependency of the previous turn. Otherwise the second case would have
        // both and would not fail.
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
        // The count is not cleared by StandInClusterReset, so a cluster handle leaked on the
        // failing path of the first case would still show in the second.
        EXPECT_EQ(0, StandInClusterOpenHandles());
    }
}

TEST_F(ResourceServices, TerminateStopsARunningServiceWithoutKillingIt) {
    RESID id = ZtrResource(L"run");
    ASSERT_NE(nullptr, id);
    ASSERT_EQ(kStateOnline, BringOnline(id)) << Describe(FakeMonitor::Lines());
    Entry().Terminate(id);
    EXPECT_TRUE(Logged(L"Terminate request.\n", 0));
    // 1062 says that the service is no longer active, so both lines mean that it ended by its own
    // stop, and either is accepted.
    EXPECT_TRUE(Logged(L"Terminate: The 'Velmora4' service stopped.\n", 0) ||
                Logged(L"Terminate: Service died; status = 1062.\n", 0))
        << Describe(FakeMonitor::Lines());
    // The process id is not known here, so the lines are searched for the fixed part of the text
    // instead of being compared whole.
    for (const LogLine& line : FakeMonitor::Lines())
        EXPECT_EQ(std::wstring::npos, line.text.find(L"Terminating processid")) << "a stopped service was killed";
    EXPECT_TRUE(testservices::WaitForState(testservices::kZtr, SERVICE_STOPPED, 5000));
    EXPECT_FALSE(Entry().IsAlive(id));
}

// In this mode the service reports STOPPED but its process sleeps for two more minutes. The wait
// of 5 seconds at the end can therefore succeed only if something ended the process.
TEST_F(ResourceServices, TerminateEndsAServiceProcessThatOutlivesItsService) {
    RESID id = ZtrResource(L"linger");
    ASSERT_NE(nullptr, id);
    ASSERT_EQ(kStateOnline, BringOnline(id)) << Describe(FakeMonitor::Lines());
    DWORD processId = 0;
    // The handle is opened while the process still runs. Holding it keeps the process object
    // waitable after the process has ended.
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

// The service is installed but the resource was never brought online, so there is nothing to stop.
// The worker must still report, exactly once, and must neither send a control nor remove an
// environment that was not set.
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

// The service accepts no STOP, so the worker keeps retrying and only Close can end it. Even then
// the environment has to be removed, and the report has to be Failed because the service still
// runs.
TEST_F(ResourceServices, OfflineToldToStopRemovesTheEnvironmentAndReportsFailed) {
    RESID id = AgentResource(L"ignore-stop");
    ASSERT_NE(nullptr, id);
    ASSERT_EQ(kStateOnline, BringOnline(id)) << Describe(FakeMonitor::Lines());
    FakeMonitor::ClearRecords();
    // The calls recorded during Online are dropped here, so the text searched below comes from the
    // Offline alone.
    StandInClusterReset();
    EXPECT_EQ(997u, Entry().Offline(id));
    // The retry line proves that a round has already failed and that the worker is in its loop
    // when Close is called.
    ASSERT_TRUE(WaitForLine(L"OfflineThread: retrying...\n", 0, kWorkerMs)) << Describe(FakeMonitor::Lines());
    Entry().Close(id);  // ends the worker before the entry goes
    opened_ = nullptr;
    const std::vector<StatusReport> reports = FakeMonitor::Reports();
    ASSERT_EQ(1u, reports.size()) << "one report, when the worker ended";
    EXPECT_EQ(kStateFailed, reports[0].state);
    EXPECT_NE(std::wstring::npos, Calls().find(L"RemoveEnvironment Velmora4_Remote"));
    EXPECT_FALSE(Logged(L"OfflineThread: Service is now offline.\n", 0));
}

// The pending report shows that the worker is under way, and the slow start leaves it over a
// second of work when Close arrives.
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
    // 600 ms spans two of the service's 300 ms steps, time enough for a worker that is still alive
    // to add a report.
    Sleep(600);
    EXPECT_EQ(reports.size(), FakeMonitor::Reports().size()) << "the worker reported after Close";
}

TEST_F(ResourceServices, MonitorEndingAPendingRequestEndsTheWorkerPending) {
    RESID id = AgentResource(L"slow");
    ASSERT_NE(nullptr, id);
    // The answer must be in place before Online, because the worker gets it in return for its
    // status reports.
    FakeMonitor::SetStatusAnswer(1);
    EXPECT_EQ(997u, Entry().Online(id, nullptr));
    ASSERT_TRUE(FakeMonitor::WaitForState(monitorHandle_, kStateOnlinePending, 5000));
    // The service raises its checkpoint about three times in this second, so a worker that went on
    // polling would have sent more than two reports. The last one stays OnlinePending, whereas a
    // worker ended by Close reports Failed.
    Sleep(1000);
    const std::vector<StatusReport> reports = FakeMonitor::Reports();
    ASSERT_EQ(2u, reports.size()) << "the worker went on after the monitor's answer";
    EXPECT_EQ(kStateOnlinePending, reports[1].state);
}

}  // namespace
