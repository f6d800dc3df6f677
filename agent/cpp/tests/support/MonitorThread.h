// A Java thread lent to the printer change monitor: runs RunNativePrinterNotifyThread on
// a thread of its own with its own fake JNI environment and a listener object that
// records every callback (and the thread priority it ran at) and can react to it.
#pragma once

#include "AgentNatives.h"
#include "FakeJni.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace agent_test {

struct SeenCall {
    jni_harness::ListenerCall call;
    int priority;  // of the monitoring thread during the callback
};

class MonitorThread {
public:
    using Reaction = std::function<void(jni_harness::FakeEnv&, const jni_harness::ListenerCall&)>;

    struct Setup {
        jboolean prepare = JNI_FALSE;  // as Java passes it: any byte value
        bool withListener = true;
        std::vector<std::string> missingMethods;  // listener methods left out
        Reaction react;                           // runs inside each callback
    };

    MonitorThread(jint handle, Setup setup);
    MonitorThread(jint handle) : MonitorThread(handle, Setup{}) {}
    ~MonitorThread();
    MonitorThread(const MonitorThread&) = delete;
    MonitorThread& operator=(const MonitorThread&) = delete;

    // Waits for the native to return; false when it has not within the time-out. (The
    // time-outs only keep a broken monitor from hanging the test run.)
    bool Join(unsigned timeoutMilliseconds = 120000);
    // Waits until the listener has seen count callbacks in all.
    bool WaitForCallbacks(size_t count, unsigned timeoutMilliseconds = 120000);

    std::vector<SeenCall> Calls();
    // After Join: what the native left pending, and the priority it left the thread at.
    std::optional<jni_harness::JavaException> Pending() const { return pending_; }
    int PriorityAfter() const { return priorityAfter_; }
    bool Returned();

private:
    void Body(jint handle, Setup setup);

    jint handle_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<SeenCall> calls_;
    bool returned_ = false;
    std::optional<jni_harness::JavaException> pending_;
    int priorityAfter_ = 0;
    std::thread thread_;
};

// The four listener methods in the form the monitor looks them up.
std::vector<jni_harness::MethodDef> ListenerMethods(const MonitorThread::Reaction& each,
                                                     const std::vector<std::string>& leaveOut = {});

// Text of "method(args)" for compact comparisons of callback sequences.
std::string Describe(const jni_harness::ListenerCall& call);
std::vector<std::string> Describe(const std::vector<SeenCall>& calls);

}  // namespace agent_test
