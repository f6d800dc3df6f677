// The printer change monitor through its two natives: callbacks and trace lines for
// queued spooler notifications, the ways the monitoring ends, the slot table, and
// listeners that throw or lack a method.
#include "MonitorThread.h"
#include "SpoolerFixture.h"

#include <memory>

using namespace agent_test;
using jni_harness::FakeEnv;
using jni_harness::ListenerCall;

namespace {

constexpr const char* kPrinter = "Lab Laser 1";

// Builds one job entry. Everything not set here stays zero, and the value goes into the numeric
// half of the data union, so for a text field such as the document name only the field number is
// meaningful.
PRINTER_NOTIFY_INFO_DATA JobEntry(DWORD jobId, WORD field, DWORD value) {
    PRINTER_NOTIFY_INFO_DATA entry{};
    entry.Type = JOB_NOTIFY_TYPE;
    entry.Field = field;
    entry.Id = jobId;
    entry.NotifyData.adwData[0] = value;
    return entry;
}

PRINTER_NOTIFY_INFO_DATA JobStatus(DWORD jobId, DWORD status) {
    return JobEntry(jobId, JOB_NOTIFY_FIELD_STATUS, status);
}

// The id stays 0 because a printer entry concerns no job. The trace lines show it as an "S="
// without a "J=".
PRINTER_NOTIFY_INFO_DATA PrinterStatus(DWORD status) {
    PRINTER_NOTIFY_INFO_DATA entry{};
    entry.Type = PRINTER_NOTIFY_TYPE;
    entry.Field = PRINTER_NOTIFY_FIELD_STATUS;
    entry.NotifyData.adwData[0] = status;
    return entry;
}

// Queues one notification for the monitored printer. The change mask decides the words of the
// trace line and the entries decide the callbacks. With no entries it stands for a notification
// whose data is empty.
void Notify(DWORD change, std::vector<PRINTER_NOTIFY_INFO_DATA> entries, DWORD flags = 0) {
    StandInQueueNotification(kPrinter, change, flags, entries.data(), static_cast<DWORD>(entries.size()));
}

// The monitoring native blocks until it ends, so it runs on a MonitorThread while the test thread
// plays spooler and agent. The usual order is to start the monitor, wait until it is hooked, queue
// notifications, wait for their callbacks, quit, join, and then look at calls and the pending
// exception.
class Monitor : public AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        AddStandInPrinter({kPrinter});
        // This job shows up when the monitor asks for a refresh, which reports the queue as it is.
        AddStandInJob(kPrinter, {12});
        handle = Open(kPrinter);
    }

    // Whether the monitors of the printer are hooked into the spooler, count of them.
    bool Hooked(DWORD count = 1) { return StandInWaitForActiveHooks(kPrinter, count, 120000) != FALSE; }

    // Asks from the test's own thread and expects success. Tests that expect the request to fail
    // call the native directly.
    void Quit(jint which) {
        env.Call(natives.QuitNativePrinterNotifyThread, env.CallerClass(), which);
        EXPECT_FALSE(env.Pending()) << PendingText(env);
    }

    // Gives "(none)" when nothing is pending, otherwise the class name and message. Inside the
    // tests this name hides agent_test::Text, which therefore has to be written with its
    // namespace.
    static std::string Text(const std::optional<jni_harness::JavaException>& pending) {
        return pending ? pending->className + ": " + jni_harness::Narrow(pending->message) : "(none)";
    }

    jint handle = 0;
};

}  // namespace

TEST_F(Monitor, NotificationsBecomeCallbacksAndTraceLines) {
    MonitorThread monitor(handle);
    ASSERT_TRUE(Hooked());
    Notify(PRINTER_CHANGE_SET_JOB, {JobStatus(12, JOB_STATUS_PRINTING)});
    ASSERT_TRUE(monitor.WaitForCallbacks(2));
    Notify(PRINTER_CHANGE_SET_PRINTER, {PrinterStatus(0x80)});
    // The callbacks have to arrive before the quit, because a quit leaves notifications that are
    // still queued unprocessed.
    ASSERT_TRUE(monitor.WaitForCallbacks(4));
    Quit(handle);
    ASSERT_TRUE(monitor.Join());

    // Each notification gives its callbacks first and its trace line last. The status is decimal
    // in the callback and hexadecimal in the trace: 16 is 0x10 and 128 is 0x80.
    EXPECT_EQ(Describe(monitor.Calls()), (std::vector<std::string>{
                                             "onSetJob(12,16)",
                                             "onTrace(NOTIFY SET JOB: J=12 S=0x10)",
                                             "onPrinterStatusChange(128)",
                                             "onTrace(NOTIFY SET PRINTER:PRINTER STATUS CHANGE:  S=0x80)",
                                         }));
    EXPECT_EQ(Text(monitor.Pending()), "(none)");
    // The raised priority holds only while monitoring. The next check shows that the thread gets
    // its normal priority back when the native returns.
    for (const SeenCall& seen : monitor.Calls()) EXPECT_EQ(seen.priority, THREAD_PRIORITY_TIME_CRITICAL);
    EXPECT_EQ(monitor.PriorityAfter(), THREAD_PRIORITY_NORMAL);

    const auto hooks = CallsTo("FindFirstPrinterChangeNotification");
    ASSERT_EQ(hooks.size(), 1u);
    EXPECT_EQ(hooks[0].handle, CallsTo("OpenPrinterA").at(0).handle);
    EXPECT_EQ(hooks[0].value, 0u) << "no change filter";
    EXPECT_EQ(hooks[0].count, 0u);
    // With no change filter, this list alone selects what is reported: field 0x0a, the status, for
    // jobs (type 1), and field 0x12, the status, for printers (type 0).
    EXPECT_STREQ(hooks[0].text1, "version=2 flags=0 type1=[0x0a] type0=[0x12]");
    // An ordinary fetch passes no options. Only discarded data calls for a refresh.
    for (const StandInCall& fetch : CallsTo("FindNextPrinterChangeNotification")) EXPECT_EQ(fetch.value, 0u);
    EXPECT_EQ(StandInActiveHooks(nullptr), 0u);
    // Together with the count above, this shows that the one notification handle was closed
    // exactly once.
    EXPECT_EQ(StandInClosedHooks(), 1u);
}

TEST_F(Monitor, TraceLineWordsAndEntries) {
    // The words follow the change mask and not the entries: 0x40 with only a job entry still gives
    // "PRINTER STATUS CHANGE". An entry for a job field other than the status adds "J=" but no
    // "S=" and no callback, and an entry of an unknown type adds nothing. Ids and statuses are
    // unsigned, so 4000000000 and 0xabcdef01 (2882400001) must not turn negative.
    const struct {
        DWORD change;
        std::vector<PRINTER_NOTIFY_INFO_DATA> entries;
        std::vector<std::string> callbacks;  // the trace line comes last
    } cases[] = {
        {PRINTER_CHANGE_ADD_JOB, {JobStatus(3, 0x8)}, {"onSetJob(3,8)", "onTrace(NOTIFY ADD JOB: J=3 S=0x8)"}},
        {PRINTER_CHANGE_JOB, {JobStatus(4000000000u, 0xabcdef01)},
         {"onSetJob(4000000000,2882400001)",
          "onTrace(NOTIFY ADD JOB:SET JOB:DELETE JOB:WRITE JOB: J=4000000000 S=0xabcdef01)"}},
        {PRINTER_CHANGE_DELETE_JOB, {JobEntry(5, JOB_NOTIFY_FIELD_DOCUMENT, 0)}, {"onTrace(NOTIFY DELETE JOB: J=5)"}},
        {PRINTER_CHANGE_ADD_PRINTER, {PrinterStatus(0)},
         {"onPrinterStatusChange(0)", "onTrace(NOTIFY ADD PRINTER:PRINTER STATUS CHANGE:  S=0x0)"}},
        {PRINTER_CHANGE_FAILED_CONNECTION_PRINTER | PRINTER_CHANGE_DELETE_PRINTER, {PrinterStatus(0x400000)},
         {"onPrinterStatusChange(4194304)",
          "onTrace(NOTIFY DELETE PRINTER:PRINTER FAILED CONNECTION: PRINTER STATUS CHANGE:  S=0x400000)"}},
        {PRINTER_CHANGE_WRITE_JOB | PRINTER_CHANGE_SET_PRINTER,
         {JobStatus(7, 0x10), JobEntry(8, JOB_NOTIFY_FIELD_PAGES_PRINTED, 3), PrinterStatus(0x2)},
         {"onSetJob(7,16)", "onPrinterStatusChange(2)",
          "onTrace(NOTIFY WRITE JOB:SET PRINTER:PRINTER STATUS CHANGE:  J=7 S=0x10 J=8 S=0x2)"}},
        {0x40, {JobStatus(9, 0)}, {"onSetJob(9,0)", "onTrace(NOTIFY PRINTER STATUS CHANGE:  J=9 S=0x0)"}},
        {0, {[] { PRINTER_NOTIFY_INFO_DATA other{}; other.Type = 7; other.Id = 1; return other; }()},
         {"onTrace(NOTIFY )"}},
    };
    MonitorThread monitor(handle);
    ASSERT_TRUE(Hooked());
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        Notify(c.change, c.entries);
        expected.insert(expected.end(), c.callbacks.begin(), c.callbacks.end());
        // The count is the total since the monitor started, so each case is finished before the
        // next is queued, and a case that yields too few callbacks fails here. Callbacks in excess
        // show up in the comparison at the end.
        ASSERT_TRUE(monitor.WaitForCallbacks(expected.size()));
    }
    Quit(handle);
    ASSERT_TRUE(monitor.Join());
    EXPECT_EQ(Describe(monitor.Calls()), expected);
}

TEST_F(Monitor, NotificationsWithoutUsableDataAreReportedAndMonitoringGoesOn) {
    MonitorThread monitor(handle);
    ASSERT_TRUE(Hooked());
    // Two different faults: a notification with no data block at all, then one whose block holds
    // no entries. Each has its own error text and neither ends the loop.
    StandInQueueNullNotification(kPrinter, PRINTER_CHANGE_SET_JOB);
    Notify(PRINTER_CHANGE_SET_JOB, {});
    Notify(PRINTER_CHANGE_SET_JOB, {JobStatus(12, 0)});
    // One error for each of the two faulty notifications, then a callback and a trace line for the
    // good one: 1 + 1 + 2.
    ASSERT_TRUE(monitor.WaitForCallbacks(4));
    Quit(handle);
    ASSERT_TRUE(monitor.Join());
    EXPECT_EQ(Describe(monitor.Calls()),
              (std::vector<std::string>{
                  "onError(Null PNI encountered, trying again. Spooler service may be offline.)",
                  "onError(No job-level information was sent, an empty PNI was encountered, trying again.)",
                  "onSetJob(12,0)",
                  "onTrace(NOTIFY SET JOB: J=12 S=0x0)",
              }));
    EXPECT_EQ(Text(monitor.Pending()), "(none)");
}

TEST_F(Monitor, DiscardedDataIsRefreshed) {
    AddStandInJob(kPrinter, {13, "\\\\PC2", "bob", "b", JOB_STATUS_PAUSED});
    // The refresh answers a change value of its own; the trace line keeps the one of the
    // notification that woke the monitor (with the refresh's it would read
    // "NOTIFY SET PRINTER:PRINTER STATUS CHANGE: ...").
    StandInSetRefreshChange(PRINTER_CHANGE_SET_PRINTER);
    MonitorThread monitor(handle);
    ASSERT_TRUE(Hooked());
    // Job 99 exists only in the discarded data. It must not reach the listener, because the
    // refresh replaces these entries.
    Notify(PRINTER_CHANGE_ADD_JOB, {JobStatus(99, 0)}, PRINTER_NOTIFY_INFO_DISCARDED);
    // The discard message, two jobs, the printer status and the trace line make five.
    ASSERT_TRUE(monitor.WaitForCallbacks(5));
    Quit(handle);
    ASSERT_TRUE(monitor.Join());
    // The refresh answers the whole state: both jobs and the printer.
    EXPECT_EQ(Describe(monitor.Calls()),
              (std::vector<std::string>{
                  "onTrace(Some PNI data was discarded. Spooler service may be offline?)",
                  "onSetJob(12,0)",
                  "onSetJob(13,1)",
                  "onPrinterStatusChange(0)",
                  "onTrace(NOTIFY ADD JOB: J=12 S=0x0 J=13 S=0x1 S=0x0)",
              }));
    const auto fetches = CallsTo("FindNextPrinterChangeNotification");
    // The first fetch brings the notification flagged as discarded and the second asks for the
    // refresh.
    ASSERT_EQ(fetches.size(), 2u);
    EXPECT_EQ(fetches[0].value, 0u);
    EXPECT_EQ(fetches[1].value, static_cast<DWORD>(PRINTER_NOTIFY_OPTIONS_REFRESH)) << "refresh for that call only";
}

TEST_F(Monitor, OnlyTheJniTrueValuePreparesTheSpooler) {
    // A jboolean is a byte, so values other than 0 and 1 can arrive. 2 and 0xFF are not zero and
    // would pass a plain truth test, yet must count as false.
    const struct {
        jboolean prepare;
        bool prepared;
    } cases[] = {{JNI_FALSE, false}, {JNI_TRUE, true}, {2, false}, {0xFF, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.prepare));
        // The call log runs on through all cases, so each case looks only at the calls made after
        // this point.
        const DWORD firstCall = StandInCallCount();
        MonitorThread::Setup setup;
        setup.prepare = c.prepare;
        MonitorThread monitor(handle, setup);
        ASSERT_TRUE(Hooked());
        Quit(handle);
        ASSERT_TRUE(monitor.Join());
        // Preparing reads the printer's settings before hooking in.
        bool readPrinter = false;
        for (DWORD i = firstCall; i < StandInCallCount(); ++i) {
            StandInCall call{};
            if (StandInGetCall(i, &call) && std::string(call.function) == "GetPrinterW") readPrinter = true;
        }
        EXPECT_EQ(readPrinter, c.prepared);
        EXPECT_EQ(Text(monitor.Pending()), "(none)");
    }
}

// Preparing writes the printer's record back as the spooler holds it: written back from
// an ANSI read, the look-alikes would replace the printer's texts.
TEST_F(Monitor, PreparingWritesThePrinterBackAsTheSpoolerHoldsIt) {
    // The printer starts with the direct attribute, so that preparing has something to change.
    AddStandInPrinter({"Lab Laser 2", PRINTER_ATTRIBUTE_DIRECT | kSharedLocal, 0, L"Room \u0100 \uFF3C 2"});
    const jint direct = Open("Lab Laser 2");
    MonitorThread::Setup setup;
    setup.prepare = JNI_TRUE;
    MonitorThread monitor(direct, setup);
    // Hooked() watches the fixture's printer, so the wait for this one is written out.
    ASSERT_TRUE(StandInWaitForActiveHooks("Lab Laser 2", 1, 120000));
    Quit(direct);
    ASSERT_TRUE(monitor.Join());

    // The stand-in's own record of the printer, read wide.
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(agent_test::Text(L"Lab Laser 2"), &printer, nullptr));
    DWORD needed = 0;
    // This call only learns the size. It has no buffer, so its result is not checked.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterW(printer, 2, buffer.data(), needed, &needed));
    ClosePrinter(printer);
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    // Direct must be gone and queued set. This shows that a write took place. Without it, the text
    // checks below would also pass on a record nobody touched.
    EXPECT_EQ(info->Attributes & (PRINTER_ATTRIBUTE_DIRECT | PRINTER_ATTRIBUTE_QUEUED),
              static_cast<DWORD>(PRINTER_ATTRIBUTE_QUEUED)) << "the record was written back";
    EXPECT_EQ(std::wstring(info->pComment ? info->pComment : L"(null)"), L"Room \u0100 \uFF3C 2");
    EXPECT_EQ(std::wstring(info->pPrinterName ? info->pPrinterName : L"(null)"), L"Lab Laser 2");
    EXPECT_EQ(Text(monitor.Pending()), "(none)");
}

TEST_F(Monitor, SpoolerFailuresEndTheMonitoringWithTheirText) {
    // Failing the first fetch hits the read of the notification itself. Failing the second lets a
    // notification flagged as discarded through and hits the refresh that follows, so that case
    // still gives the trace line before it ends.
    const struct {
        const char* what;
        DWORD failingFetch;
        DWORD flags;
        std::vector<std::string> callbacks;
        const char* thrown;
    } cases[] = {
        {"fetch", 1, 0, {}, "Could not get spooler notification data - check the spooler service!"},
        {"refresh",
         2,
         PRINTER_NOTIFY_INFO_DISCARDED,
         {"onTrace(Some PNI data was discarded. Spooler service may be offline?)"},
         "Attempt to rehook the spooler has failed - check the spooler service!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorThread monitor(handle);
        ASSERT_TRUE(Hooked());
        StandInFail("FindNextPrinterChangeNotification", c.failingFetch, RPC_S_SERVER_UNAVAILABLE);
        Notify(PRINTER_CHANGE_SET_JOB, {JobStatus(12, 0)}, c.flags);
        // No quit is sent: the failure alone has to end the native.
        ASSERT_TRUE(monitor.Join());
        EXPECT_EQ(Describe(monitor.Calls()), c.callbacks);
        // The text arrives as an exception from the native and not through onError, so the list of
        // callbacks above holds no error.
        EXPECT_EQ(Text(monitor.Pending()), std::string("java/lang/RuntimeException: ") + c.thrown);
        EXPECT_EQ(monitor.PriorityAfter(), THREAD_PRIORITY_NORMAL);
        EXPECT_EQ(StandInActiveHooks(nullptr), 0u) << "the change notification is closed";
    }
    // The slot was freed: the same printer can be monitored again.
    MonitorThread again(handle);
    ASSERT_TRUE(Hooked());
    Quit(handle);
    ASSERT_TRUE(again.Join());
    EXPECT_EQ(Text(again.Pending()), "(none)");
}

TEST_F(Monitor, HookFailures) {
    StandInFail("FindFirstPrinterChangeNotification", 1, RPC_S_SERVER_UNAVAILABLE);
    MonitorThread refused(handle);
    ASSERT_TRUE(refused.Join());
    // 1722 is RPC_S_SERVER_UNAVAILABLE, the error injected above. For the unknown numbers below,
    // it is 6, ERROR_INVALID_HANDLE.
    EXPECT_EQ(Text(refused.Pending()), "java/lang/RuntimeException: Failed to hook into printer notifications (Win32 error 1722)");

    // Numbers that stand for no open printer: the spooler refuses the null handle.
    for (const jint unknown : {0, 999999}) {
        MonitorThread stray(unknown);
        ASSERT_TRUE(stray.Join());
        EXPECT_EQ(Text(stray.Pending()), "java/lang/RuntimeException: Failed to hook into printer notifications (Win32 error 6)");
    }

    MonitorThread after(handle);
    ASSERT_TRUE(Hooked());
    Quit(handle);
    ASSERT_TRUE(after.Join());
    EXPECT_EQ(Text(after.Pending()), "(none)") << "the refused monitor freed its slot";
}

TEST_F(Monitor, WaitProblemsAreReportedToTheListener) {
    // The kind is set before the monitor starts because it decides what object the monitor gets to
    // wait on when it hooks in.
    StandInSetHookKind(StandInHookAbandonedMutex);
    MonitorThread abandoned(handle);
    ASSERT_TRUE(abandoned.Join());
    EXPECT_EQ(Describe(abandoned.Calls()), std::vector<std::string>{"onError(The print monitor object was abandoned.)"});
    // A wait that goes wrong is told to the listener and the native then returns normally, unlike
    // a failed fetch, which throws.
    EXPECT_EQ(Text(abandoned.Pending()), "(none)");
    StandInSetHookKind(StandInHookEvent);

    // A handle that names nothing: the first wait fails.
    StandInSetHookKind(StandInHookInvalidHandle);
    MonitorThread broken(handle);
    ASSERT_TRUE(broken.Join());
    EXPECT_EQ(Describe(broken.Calls()), std::vector<std::string>{"onError(Wait for notifications failed. Win32 error 6)"});
    EXPECT_EQ(Text(broken.Pending()), "(none)");
    StandInSetHookKind(StandInHookEvent);
    EXPECT_EQ(StandInActiveHooks(nullptr), 0u);
}

TEST_F(Monitor, QuitBeforeAnyNotification) {
    MonitorThread monitor(handle);
    ASSERT_TRUE(Hooked());
    Quit(handle);
    ASSERT_TRUE(monitor.Join());
    // The quit wakes the waiting monitor without being taken for a notification: no callback, no
    // trace line.
    EXPECT_TRUE(monitor.Calls().empty());
    EXPECT_EQ(Text(monitor.Pending()), "(none)");
    EXPECT_EQ(monitor.PriorityAfter(), THREAD_PRIORITY_NORMAL);
}

TEST_F(Monitor, QuitDuringProcessingEndsAfterTheCurrentNotification) {
    MonitorThread::Setup setup;
    const jint monitored = handle;
    // This runs on the monitor's thread in the middle of a callback, so the quit comes from the
    // very thread it is meant to stop and must neither block nor throw.
    setup.react = [monitored](FakeEnv& callbackEnv, const ListenerCall& call) {
        // Without this test, the trace callback would queue more work and quit again.
        if (call.method != "onSetJob") return;
        // More work arrives, and the agent asks to stop, twice, from the listener itself.
        Notify(PRINTER_CHANGE_SET_JOB, {JobStatus(12, 0x40)});
        for (int i = 0; i < 2; ++i) {
            callbackEnv.Call(Natives().QuitNativePrinterNotifyThread, callbackEnv.CallerClass(), monitored);
        }
    };
    MonitorThread monitor(handle, setup);
    ASSERT_TRUE(Hooked());
    Notify(PRINTER_CHANGE_SET_JOB, {JobStatus(12, 0x10)});
    ASSERT_TRUE(monitor.Join());
    // The notification in hand is completed, including its trace line. The one with status 0x40,
    // queued before the quit, is never delivered.
    EXPECT_EQ(Describe(monitor.Calls()),
              (std::vector<std::string>{"onSetJob(12,16)", "onTrace(NOTIFY SET JOB: J=12 S=0x10)"}));
    EXPECT_EQ(Text(monitor.Pending()), "(none)");
}

TEST_F(Monitor, QuitForAPrinterNobodyMonitors) {
    env.Call(natives.QuitNativePrinterNotifyThread, env.CallerClass(), handle);
    EXPECT_EQ(PendingText(env), "java/lang/RuntimeException: Failed to find printer notification thread!  "
                                "A limit has been reached or the system is unstable!");
    // The first exception is cleared so that the next check sees only what the second call raises.
    env.ClearPending();
    env.Call(natives.QuitNativePrinterNotifyThread, env.CallerClass(), 0);
    EXPECT_NE(PendingText(env), "(none)") << "0 never matches a free slot";
}

TEST_F(Monitor, DuplicateEvenWhenALowerSlotIsFree) {
    // A second handle on the same printer counts as a monitor of its own. Duplicates are judged by
    // handle, not by printer name.
    const jint second = Open(kPrinter);
    MonitorThread first(handle);
    // Waiting here lets the first monitor take its slot before the second starts, so the slot
    // freed later is the lower one.
    ASSERT_TRUE(Hooked(1));
    MonitorThread other(second);
    ASSERT_TRUE(Hooked(2));
    Quit(handle);
    ASSERT_TRUE(first.Join());

    // A search that stopped at the first free slot would miss the running monitor further up and
    // admit this one.
    MonitorThread duplicate(second);
    ASSERT_TRUE(duplicate.Join());
    EXPECT_EQ(Text(duplicate.Pending()), "java/lang/RuntimeException: Cannot start a duplicate printer notification thread!");
    EXPECT_EQ(StandInActiveHooks(kPrinter), 1u);

    Quit(second);
    ASSERT_TRUE(other.Join());
    EXPECT_EQ(Text(other.Pending()), "(none)") << "the duplicate did not disturb the running monitor";
}

TEST_F(Monitor, AListenerThatThrowsEndsTheMonitoringWithItsException) {
    MonitorThread::Setup setup;
    setup.react = [](FakeEnv& callbackEnv, const ListenerCall& call) {
        if (call.method == "onSetJob") callbackEnv.ThrowJava("java/lang/IllegalStateException", u"listener broke");
    };
    MonitorThread monitor(handle, setup);
    ASSERT_TRUE(Hooked());
    // Job 13 and the trace line would follow if the monitor went on after the exception.
    Notify(PRINTER_CHANGE_SET_JOB, {JobStatus(12, 0x10), JobStatus(13, 0x10)});
    ASSERT_TRUE(monitor.Join());
    EXPECT_EQ(Describe(monitor.Calls()), std::vector<std::string>{"onSetJob(12,16)"}) << "nothing after the throw";
    EXPECT_EQ(Text(monitor.Pending()), "java/lang/IllegalStateException: listener broke");
    EXPECT_EQ(monitor.PriorityAfter(), THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(StandInActiveHooks(nullptr), 0u);

    // A throwing trace callback (a Java string argument) ends it the same way.
    MonitorThread::Setup traceSetup;
    traceSetup.react = [](FakeEnv& callbackEnv, const ListenerCall& call) {
        if (call.method == "onTrace") callbackEnv.ThrowJava("java/lang/RuntimeException", u"trace broke");
    };
    MonitorThread tracer(handle, traceSetup);
    ASSERT_TRUE(Hooked());
    Notify(PRINTER_CHANGE_SET_JOB, {JobStatus(12, 0)});
    // This second notification is there to show that the loop does not go round again once the
    // trace callback has thrown.
    Notify(PRINTER_CHANGE_SET_JOB, {JobStatus(12, 1)});
    ASSERT_TRUE(tracer.Join());
    EXPECT_EQ(Describe(tracer.Calls()),
              (std::vector<std::string>{"onSetJob(12,0)", "onTrace(NOTIFY SET JOB: J=12 S=0x0)"}));
    EXPECT_EQ(Text(tracer.Pending()), "java/lang/RuntimeException: trace broke");
}

TEST_F(Monitor, AListenerWithoutAMethodIsNeverHooked) {
    // All four methods are looked up before the hook is made, so one missing method is enough to
    // stop the start. The lookup's own error stays pending for the caller.
    for (const char* missing : {"onSetJob", "onPrinterStatusChange", "onError", "onTrace"}) {
        MonitorThread::Setup setup;
        setup.missingMethods = {missing};
        MonitorThread monitor(handle, setup);
        ASSERT_TRUE(monitor.Join());
        EXPECT_EQ(Text(monitor.Pending()), std::string("java/lang/NoSuchMethodError: ") + missing);
    }
    EXPECT_TRUE(CallsTo("FindFirstPrinterChangeNotification").empty());

    MonitorThread::Setup none;
    // With no listener object, the native refuses with its own exception.
    none.withListener = false;
    MonitorThread noListener(handle, none);
    ASSERT_TRUE(noListener.Join());
    EXPECT_EQ(Text(noListener.Pending()), "java/lang/RuntimeException: Unexpected error occurred in RunNativePrinterNotifyThread:2!");

    MonitorThread after(handle);
    ASSERT_TRUE(Hooked());
    Quit(handle);
    ASSERT_TRUE(after.Join());
    EXPECT_EQ(Text(after.Pending()), "(none)") << "every refused monitor freed its slot";
}

TEST_F(Monitor, SlotsAreFreedForReuse) {
    // More monitors one after another than the table has slots.
    for (int i = 0; i < 1100; ++i) {
        MonitorThread monitor(handle);
        ASSERT_TRUE(Hooked());
        Quit(handle);
        ASSERT_TRUE(monitor.Join()) << i;
        ASSERT_EQ(Text(monitor.Pending()), "(none)") << i;
    }
}

TEST_F(Monitor, TheTableHolds1024Monitors) {
    std::vector<jint> handles;
    // One handle more than there are slots. They must differ, because a handle that is already
    // monitored would be refused as a duplicate before the table is full.
    for (int i = 0; i < 1025; ++i) handles.push_back(Open(kPrinter));
    std::vector<std::unique_ptr<MonitorThread>> monitors;
    for (int i = 0; i < 1024; ++i) monitors.push_back(std::make_unique<MonitorThread>(handles[i]));
    ASSERT_TRUE(Hooked(1024));

    MonitorThread refused(handles[1024]);
    ASSERT_TRUE(refused.Join());
    EXPECT_EQ(Text(refused.Pending()), "java/lang/RuntimeException: Failed to allocate data for printer notification thread!");

    // One ends: its slot takes the next monitor.
    Quit(handles[500]);
    ASSERT_TRUE(monitors[500]->Join());
    MonitorThread admitted(handles[1024]);
    // Joining the ended monitor left 1023 hooks, so reaching 1024 again means that the new one was
    // admitted.
    ASSERT_TRUE(Hooked(1024));
    EXPECT_FALSE(admitted.Returned());

    Quit(handles[1024]);
    ASSERT_TRUE(admitted.Join());
    EXPECT_EQ(Text(admitted.Pending()), "(none)");
    for (int i = 0; i < 1024; ++i) {
        // Number 500 has already ended. Quitting it again would find no monitor and throw, which
        // Quit() reports as a failure.
        if (i != 500) Quit(handles[i]);
    }
    // The joins come after all the quits, so the monitors can wind down side by side. Number 500
    // was joined before and is only asked for its result again.
    for (auto& monitor : monitors) {
        ASSERT_TRUE(monitor->Join());
        EXPECT_EQ(Text(monitor->Pending()), "(none)");
    }
    EXPECT_EQ(StandInActiveHooks(nullptr), 0u);
}
