// Calls that the service manager holds (a control while the service's handler hangs, a
// start while the service process never reports in): Terminate's bounds, and the
// workers that leave such a call when told to end.
//
// These run in a prefix whose service manager holds a control for 45 seconds (see
// CMakeLists.txt), longer than Terminate's budget, as a manager holds a control whose
// handler does not return.
#include "ServiceFixture.h"

#include "ImportSlots.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Terminate's rounds end after 100 rounds or 30 seconds from the call, whichever comes
// first, and the process that still runs is ended. Services that never stop: one that
// refuses STOP at once (the rounds run out), one whose handler never returns from STOP
// (only the clock ends the rounds), and the same one while an Offline waits for it.
// These are the long cases; each runs in a program and a prefix of its own.
class TerminateBounds : public ResourceServices {
protected:
    static constexpr DWORD kLongCaseMs = 120000;
    // The 30 seconds with room for a loaded machine.
    static constexpr ULONGLONG kBoundMs = 40000;
    // 100 rounds are 99 pauses of 300 ms: 29.7 seconds.
    static constexpr ULONGLONG kRoundsMs = 29700;
    // Terminate, the end of the service's process, and room for the tear-down.
    static constexpr DWORD kAfterStopMs = kBoundMs + 5000 + 15000;
    // A service started in late-dispatch or long-start runs 35 or 40 seconds after its
    // process started, unless something ended it; Terminate returns at least 30 seconds
    // after the start, so 15 seconds later it would be running.
    static constexpr DWORD kStartedByItselfMs = 15000;

    void SetUp() override {
        ResourceServices::SetUp();
        watchdog_.Allow(kLongCaseMs);
    }

    // An Agent resource online over the service in `mode`, and its process.
    RESID OnlineAgent(const wchar_t* mode) {
        RESID id = AgentResource(mode);
        if (id == nullptr) return nullptr;
        EXPECT_EQ(kStateOnline, BringOnline(id)) << Describe(FakeMonitor::Lines());
        process_ = ServiceProcess(testservices::kAgent, &processId_);
        EXPECT_TRUE(process_);
        return id;
    }

    // Terminate's duration in milliseconds.
    static ULONGLONG TimedTerminate(const CLRES_V1_FUNCTIONS& entry, RESID id) {
        const ULONGLONG started = GetTickCount64();
        entry.Terminate(id);
        return GetTickCount64() - started;
    }

    // Terminate while the Agent service in `mode` is still starting: its process is up and
    // the manager reports it START_PENDING; with `startAnswered` the manager has answered
    // the start too, and the worker polls the pending service.
    void TerminateWhileStarting(const wchar_t* mode, bool startAnswered) {
        RESID id = AgentResource(mode);
        ASSERT_NE(nullptr, id);
        EXPECT_EQ(997u, Entry().Online(id, nullptr));
        const ULONGLONG waited = GetTickCount64();
        while (testservices::State(testservices::kAgent, &processId_) != SERVICE_START_PENDING || processId_ == 0 ||
               (startAnswered && !FakeMonitor::WaitForState(monitorHandle_, kStateOnlinePending, 0))) {
            ASSERT_LT(GetTickCount64() - waited, kWorkerMs) << Describe(FakeMonitor::Lines());
            Sleep(20);
        }
        process_ = ServiceProcess(testservices::kAgent, &processId_);
        ASSERT_TRUE(process_);

        const ULONGLONG elapsed = TimedTerminate(Entry(), id);
        RecordProperty("TerminateMs", std::to_string(elapsed));
        EXPECT_LT(elapsed, kBoundMs) << "Terminate outlasted its bound";
        EXPECT_TRUE(Logged(KilledLine().c_str(), 0)) << elapsed << " ms\n" << Describe(FakeMonitor::Lines());
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process_.Get(), 5000)) << "the service process still runs";
        EXPECT_NE(static_cast<DWORD>(SERVICE_RUNNING), testservices::State(testservices::kAgent));
        Sleep(kStartedByItselfMs);
        EXPECT_NE(static_cast<DWORD>(SERVICE_RUNNING), testservices::State(testservices::kAgent))
            << "the service came up after Terminate";
        const std::vector<StatusReport> reports = FakeMonitor::Reports();
        EXPECT_TRUE(reports.empty() || reports.back().state != kStateOnline) << "the resource went online";
    }

    std::wstring KilledLine() const {
        return L"Terminate: Terminating processid " + std::to_wstring(processId_) + L"\n";
    }

    DWORD processId_ = 0;
    win::UniqueHandle process_;
};

TEST_F(TerminateBounds, AServiceThatRefusesStop) {
    RESID id = OnlineAgent(L"ignore-stop");
    ASSERT_TRUE(id != nullptr && process_);
    const ULONGLONG elapsed = TimedTerminate(Entry(), id);
    const long retries = Count(L"Terminate: retrying...\n");
    EXPECT_TRUE(retries == 99 || elapsed >= kRoundsMs) << elapsed << " ms, " << retries << " retries";
    EXPECT_LE(retries, 99);
    EXPECT_LT(elapsed, kBoundMs) << "the rounds outlasted their 30 seconds";
    EXPECT_TRUE(Logged(L"Terminate: Service did not stop; giving up.\n", 2)) << Describe(FakeMonitor::Lines());
    EXPECT_TRUE(Logged(KilledLine().c_str(), 0)) << Describe(FakeMonitor::Lines());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process_.Get(), 5000)) << "the service process still runs";
    EXPECT_TRUE(testservices::Controls(testservices::kAgent).empty()) << "a refused STOP reached the handler";
}

// The manager holds the first STOP for longer than the budget: one round, ended by the clock.
TEST_F(TerminateBounds, AServiceWhoseHandlerNeverReturns) {
    RESID id = OnlineAgent(L"stall-stop");
    ASSERT_TRUE(id != nullptr && process_);
    const ULONGLONG elapsed = TimedTerminate(Entry(), id);
    const long retries = Count(L"Terminate: retrying...\n");
    EXPECT_LT(retries, 99) << "the round limit, not the clock, ended the rounds";
    EXPECT_GE(elapsed, kRoundsMs) << "the rounds ended before their 30 seconds";
    EXPECT_LT(elapsed, kBoundMs) << "the rounds outlasted their 30 seconds";
    EXPECT_TRUE(Logged(L"Terminate: Service did not stop; giving up.\n", 2)) << Describe(FakeMonitor::Lines());
    EXPECT_TRUE(Logged(KilledLine().c_str(), 0)) << Describe(FakeMonitor::Lines());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process_.Get(), 5000)) << "the service process still runs";
    EXPECT_EQ(std::vector<std::string>{"stop"}, testservices::Controls(testservices::kAgent));
}

// The monitor turns an Offline that hangs into Terminate: the worker's STOP is held in
// the handler, and Terminate does not wait for it.
TEST_F(TerminateBounds, AnOfflineWhoseStopNeverReturns) {
    RESID id = OnlineAgent(L"stall-stop");
    ASSERT_TRUE(id != nullptr && process_);
    FakeMonitor::ClearRecords();
    EXPECT_EQ(997u, Entry().Offline(id));
    // However long a loaded machine takes to deliver it, while the watchdog leaves the
    // rest of the case its time.
    ASSERT_TRUE(WaitForControls(testservices::kAgent, 1, watchdog_.LeftBefore(kAfterStopMs)))
        << "the worker's STOP did not reach the handler";
    const ULONGLONG elapsed = TimedTerminate(Entry(), id);
    EXPECT_LT(elapsed, kBoundMs) << "Terminate waited for the control that the worker's round holds";
    EXPECT_TRUE(Logged(L"Terminate: Service did not stop; giving up.\n", 2)) << Describe(FakeMonitor::Lines());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process_.Get(), 5000)) << "the service process still runs";
    const std::vector<StatusReport> reports = FakeMonitor::Reports();
    ASSERT_EQ(1u, reports.size()) << "one report, when the worker ended";
    EXPECT_EQ(kStateFailed, reports[0].state);
    EXPECT_FALSE(Logged(L"OfflineThread: Service is now offline.\n", 0));
}

// The manager holds the start until the service's process reports in, 35 seconds late:
// the service is START_PENDING with a process, and no process was recorded.
TEST_F(TerminateBounds, AServiceWhoseProcessReportsInLate) { TerminateWhileStarting(L"late-dispatch", false); }

// The start is answered, but the service stays START_PENDING and refuses every control.
TEST_F(TerminateBounds, AServiceThatStaysStartPending) { TerminateWhileStarting(L"long-start", true); }

HANDLE WINAPI NoThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

// While it lives, the library's own thread creation fails (its import of CreateThread
// points at NoThread); the platform's worker helpers still start the workers.
class ThreadsRefused {
public:
    explicit ThreadsRefused(HMODULE library) {
        testing_support::ForEachImportSlot(library, "KERNEL32.dll", [&](const char* name, void** slot) {
            if (std::strcmp(name, "CreateThread") == 0)
                before_ = testing_support::ReplaceImportSlot(slot_ = slot, reinterpret_cast<void*>(&NoThread));
        });
    }
    ~ThreadsRefused() { Restore(); }
    ThreadsRefused(const ThreadsRefused&) = delete;
    ThreadsRefused& operator=(const ThreadsRefused&) = delete;

    bool Armed() const { return slot_ != nullptr; }
    void Restore() {
        if (slot_ != nullptr) testing_support::ReplaceImportSlot(slot_, before_);
        slot_ = nullptr;
    }

private:
    void** slot_ = nullptr;
    void* before_ = nullptr;
};

// Without a thread for its control a round fails and is retried; the control is never
// sent on the waiting thread, where nothing would bound it.
TEST_F(ResourceServices, ARoundWithoutAThreadForItsControlIsAFailedRound) {
    const struct Case {
        bool terminate;
        const wchar_t* retrying;
    } cases[] = {{false, L"OfflineThread: retrying...\n"}, {true, L"Terminate: retrying...\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminate ? "Terminate" : "Offline");
        FakeMonitor::ClearRecords();
        StandInClusterReset();
        RESID id = AgentResource(L"run");
        ASSERT_NE(nullptr, id);
        ASSERT_EQ(kStateOnline, BringOnline(id)) << Describe(FakeMonitor::Lines());
        FakeMonitor::ClearRecords();

        ThreadsRefused refused(monitor_.Library());
        ASSERT_TRUE(refused.Armed());
        std::thread terminate;
        if (c.terminate) {
            terminate = std::thread([&] { Entry().Terminate(id); });
        } else {
            EXPECT_EQ(997u, Entry().Offline(id));
        }
        EXPECT_TRUE(WaitForLine(c.retrying, 0, 5000)) << Describe(FakeMonitor::Lines());
        EXPECT_TRUE(testservices::Controls(testservices::kAgent).empty()) << "the control was sent all the same";
        EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), testservices::State(testservices::kAgent));

        refused.Restore();
        if (c.terminate) {
            terminate.join();
            EXPECT_FALSE(Logged(L"Terminate: Service did not stop; giving up.\n", 2)) << Describe(FakeMonitor::Lines());
        } else {
            EXPECT_TRUE(FakeMonitor::WaitForState(monitorHandle_, kStateOffline, kWorkerMs))
                << Describe(FakeMonitor::Lines());
        }
        EXPECT_TRUE(testservices::WaitForState(testservices::kAgent, SERVICE_STOPPED, 5000));
        const std::vector<std::string> controls = testservices::Controls(testservices::kAgent);
        ASSERT_FALSE(controls.empty());
        EXPECT_EQ("stop", controls.front());
        Entry().Close(id);
        opened_ = nullptr;
        testservices::Remove(testservices::kAgent);
    }
}

// A worker told to end while the manager holds its service's start leaves the start.
TEST_F(ResourceServices, CloseLeavesAStartThatTheManagerHolds) {
    RESID id = AgentResource(L"hang-start");
    ASSERT_NE(nullptr, id);
    EXPECT_EQ(997u, Entry().Online(id, nullptr));
    // Pending with a process: the manager waits for that process to report in.
    DWORD processId = 0;
    const ULONGLONG pending = GetTickCount64();
    while (testservices::State(testservices::kAgent, &processId) != SERVICE_START_PENDING || processId == 0) {
        ASSERT_LT(GetTickCount64() - pending, 5000u) << Describe(FakeMonitor::Lines());
        Sleep(20);
    }
    const ULONGLONG started = GetTickCount64();
    Entry().Close(id);
    opened_ = nullptr;
    EXPECT_LT(GetTickCount64() - started, 5000u) << "Close waited for the start that the manager holds";
    const std::vector<StatusReport> reports = FakeMonitor::Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(kStateFailed, reports.back().state);
    EXPECT_FALSE(Logged(L"The 'Velmora4_Remote' service is now online.\n", 0));
}

}  // namespace
