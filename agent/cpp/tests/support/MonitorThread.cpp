/*
 * Runs the monitor's blocking native on its own thread while the test thread follows its progress.
 * Body() creates a listener whose callbacks append to calls_, and once the native returns it
 * stores the outcome and sets returned_. These fields are written under lock_, and changed_ then
 * wakes Join() and WaitForCallbacks(). Pending() and PriorityAfter() read without the lock, so
 * call them after a Join() that returned true.
 */
#include "MonitorThread.h"

#include <algorithm>
#include <chrono>

namespace agent_test {

// All methods share one reaction, which tells them apart by the call it receives. The strings are
// JNI signatures: (JJ)V takes two longs and returns nothing.
std::vector<jni_harness::MethodDef> ListenerMethods(const MonitorThread::Reaction& each,
                                                     const std::vector<std::string>& leaveOut) {
    const jni_harness::MethodDef all[] = {
        {"onSetJob", "(JJ)V", each},
        {"onPrinterStatusChange", "(J)V", each},
        {"onError", "(Ljava/lang/String;)V", each},
        {"onTrace", "(Ljava/lang/String;)V", each},
    };
    std::vector<jni_harness::MethodDef> methods;
    for (const auto& method : all) {
        if (std::find(leaveOut.begin(), leaveOut.end(), method.name) == leaveOut.end()) methods.push_back(method);
    }
    return methods;
}

std::string Describe(const jni_harness::ListenerCall& call) {
    std::string text = call.method + "(";
    // Numbers 3 and 42 without text become "onSetJob(3,42)".
    for (size_t i = 0; i < call.numbers.size(); ++i) text += (i ? "," : "") + std::to_string(call.numbers[i]);
    if (!call.text.empty() || call.numbers.empty()) text += jni_harness::Narrow(call.text);
    return text + ")";
}

std::vector<std::string> Describe(const std::vector<SeenCall>& calls) {
    std::vector<std::string> texts;
    for (const SeenCall& seen : calls) texts.push_back(Describe(seen.call));
    return texts;
}

// thread_ is the last member declared, so the mutex, the condition variable and the result fields
// are ready before Body() can touch them. Keep it last.
MonitorThread::MonitorThread(jint handle, Setup setup)
    : handle_(handle), thread_([this, handle, setup] { Body(handle, setup); }) {}

MonitorThread::~MonitorThread() {
    // A test that failed half-way may leave its monitor running: stop it, so that the
    // failure is reported instead of the run hanging.
    if (!Returned()) {
        jni_harness::FakeEnv env;
        // Each 100 ms wait that runs out sends another quit request, up to 600 times or about a
        // minute. Clearing the pending exception lets the next request start without one.
        for (int attempt = 0; attempt < 600 && !Join(100); ++attempt) {
            env.Call(Natives().QuitNativePrinterNotifyThread, env.CallerClass(), handle_);
            env.ClearPending();
        }
    }
    // Destroying a joinable std::thread would terminate the process, so this join waits without a
    // limit.
    if (thread_.joinable()) thread_.join();
}

void MonitorThread::Body(jint handle, Setup setup) {
    jni_harness::FakeEnv env;
    const MonitorThread::Reaction record = [this, react = setup.react](jni_harness::FakeEnv& callEnv,
                                                                       const jni_harness::ListenerCall& call) {
        {
            // The lock ends with this block, before react runs: a reaction that calls Calls() or
            // Returned() would otherwise deadlock on the non-recursive mutex.
            std::lock_guard<std::mutex> guard(lock_);
            calls_.push_back({call, GetThreadPriority(GetCurrentThread())});
        }
        changed_.notify_all();
        if (react) react(callEnv, call);
    };
    jobject listener = setup.withListener
                           ? env.NewObject("com/velmora/agent/PrinterListener", ListenerMethods(record, setup.missingMethods))
                           : nullptr;
    env.Call(Natives().RunNativePrinterNotifyThread, env.CallerClass(), handle,
             setup.prepare, listener);
    {
        // The results are stored in the same locked section as returned_, so whoever sees the flag
        // set also sees them.
        std::lock_guard<std::mutex> guard(lock_);
        pending_ = env.Pending();
        priorityAfter_ = GetThreadPriority(GetCurrentThread());
        returned_ = true;
    }
    changed_.notify_all();
}

bool MonitorThread::Join(unsigned timeoutMilliseconds) {
    std::unique_lock<std::mutex> guard(lock_);
    if (!changed_.wait_for(guard, std::chrono::milliseconds(timeoutMilliseconds), [this] { return returned_; })) {
        return false;
    }
    guard.unlock();
    if (thread_.joinable()) thread_.join();
    return true;
}

bool MonitorThread::WaitForCallbacks(size_t count, unsigned timeoutMilliseconds) {
    std::unique_lock<std::mutex> guard(lock_);
    // The native's return also ends the wait, since no further callbacks will come. The second
    // comparison then decides: waiting for 3 with 2 recorded gives false at once, not after the
    // time-out.
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMilliseconds),
                             [this, count] { return calls_.size() >= count || returned_; }) &&
           calls_.size() >= count;
}

std::vector<SeenCall> MonitorThread::Calls() {
    // Returns a copy, so the caller can go through it while callbacks keep arriving.
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
}

bool MonitorThread::Returned() {
    std::lock_guard<std::mutex> guard(lock_);
    return returned_;
}

}  // namespace agent_test
