// Win32Custom natives of the printer change monitor: a Java thread lends itself to watch
// one printer, calling its listener back for job and printer status changes until
// another thread asks it to stop or the spooler fails.
#include "JniSupport.h"
#include "NotifySlotTable.h"
#include "PrepareSpooler.h"
#include "PrinterHandleTable.h"
#include "Win32Handles.h"

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

namespace agent {
namespace {

constexpr DWORD kWaitMilliseconds = 30 * 60 * 1000;  // only re-arms the wait

// The listener's four callbacks, each checked for a pending Java exception afterwards:
// a listener that throws ends the monitoring and keeps its exception.
class Listener {
public:
    // A JNIEnv belongs to one thread, and the listener reference is that of the running native
    // call. The object must therefore stay on the calling thread and not outlive the call.
    Listener(JNIEnv* env, jobject listener) : env_(env), listener_(listener) {}

    // False when a method is missing; the JVM then has NoSuchMethodError pending.
    bool LookUpMethods() {
        jclass type = env_->GetObjectClass(listener_);
        if (type == nullptr) return false;
        // The chain stops at the first missing method, because GetMethodID must not be called
        // while an exception is pending. The assignments inside it fill the IDs that the callbacks
        // use, so this has to succeed before any of them runs.
        const bool found = (onSetJob_ = env_->GetMethodID(type, "onSetJob", "(JJ)V")) != nullptr &&
                           (onPrinterStatusChange_ = env_->GetMethodID(type, "onPrinterStatusChange", "(J)V")) != nullptr &&
                           (onError_ = env_->GetMethodID(type, "onError", "(Ljava/lang/String;)V")) != nullptr &&
                           (onTrace_ = env_->GetMethodID(type, "onTrace", "(Ljava/lang/String;)V")) != nullptr;
        env_->DeleteLocalRef(type);
        return found;
    }

    void OnSetJob(DWORD jobId, DWORD status) {
        // Widening the unsigned values to jlong keeps them positive: 0x80000000 would turn
        // negative in a Java int.
        env_->CallVoidMethod(listener_, onSetJob_, static_cast<jlong>(jobId), static_cast<jlong>(status));
        ThrowIfPending();
    }
    void OnPrinterStatusChange(DWORD status) {
        env_->CallVoidMethod(listener_, onPrinterStatusChange_, static_cast<jlong>(status));
        ThrowIfPending();
    }
    void OnError(const std::string& message) { CallWithText(onError_, message); }
    void OnTrace(const std::string& line) { CallWithText(onTrace_, line); }

private:
    // The local reference is deleted by hand because the native does not return until monitoring
    // ends, and until then the JVM would keep a string for each call. Deleting is allowed while an
    // exception is pending, so it can come before the check.
    void CallWithText(jmethodID method, const std::string& text) {
        jstring javaText = NewJavaString(env_, text);
        env_->CallVoidMethod(listener_, method, javaText);
        env_->DeleteLocalRef(javaText);
        ThrowIfPending();
    }
    void ThrowIfPending() {
        if (env_->ExceptionCheck()) throw JavaExceptionPending{};
    }

    JNIEnv* env_;
    jobject listener_;
    jmethodID onSetJob_ = nullptr;
    jmethodID onPrinterStatusChange_ = nullptr;
    jmethodID onError_ = nullptr;
    jmethodID onTrace_ = nullptr;
};

// Job status and printer status: the two fields the Java agent follows.
class NotifyOptions {
public:
    // options_ points to types_, and its entries point to the two field members. The object must
    // stay where it is while the spooler calls use it, and a copy would still point into the
    // original, hence the deleted copy operations.
    NotifyOptions() {
        types_[0] = {JOB_NOTIFY_TYPE, 0, 0, 0, 1, &jobField_};
        types_[1] = {PRINTER_NOTIFY_TYPE, 0, 0, 0, 1, &printerField_};
        options_ = {2, 0, 2, types_};
    }
    NotifyOptions(const NotifyOptions&) = delete;
    NotifyOptions& operator=(const NotifyOptions&) = delete;

    PRINTER_NOTIFY_OPTIONS* Get() { return &options_; }

private:
    WORD jobField_ = JOB_NOTIFY_FIELD_STATUS;
    WORD printerField_ = PRINTER_NOTIFY_FIELD_STATUS;
    PRINTER_NOTIFY_OPTIONS_TYPE types_[2] = {};
    PRINTER_NOTIFY_OPTIONS options_ = {};
};

// Raised to time-critical for the loop, back to normal when the monitoring ends.
class ThreadPriorityBoost {
public:
    ThreadPriorityBoost() = default;
    ~ThreadPriorityBoost() {
        if (raised_) SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    }
    ThreadPriorityBoost(const ThreadPriorityBoost&) = delete;
    ThreadPriorityBoost& operator=(const ThreadPriorityBoost&) = delete;
    // Raise and the destructor both act on the current thread, so they have to run on the same
    // one. A refused raise leaves raised_ false, and the destructor then changes nothing.
    void Raise() { raised_ = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != FALSE; }

private:
    bool raised_ = false;
};

std::string ChangeWords(DWORD change) {
    std::string words;
    if (change & PRINTER_CHANGE_ADD_JOB) words += "ADD JOB:";
    if (change & PRINTER_CHANGE_SET_JOB) words += "SET JOB:";
    if (change & PRINTER_CHANGE_DELETE_JOB) words += "DELETE JOB:";
    if (change & PRINTER_CHANGE_WRITE_JOB) words += "WRITE JOB:";
    if (change & PRINTER_CHANGE_ADD_PRINTER) words += "ADD PRINTER:";
    if (change & PRINTER_CHANGE_SET_PRINTER) words += "SET PRINTER:";
    if (change & PRINTER_CHANGE_DELETE_PRINTER) words += "DELETE PRINTER:";
    if (change & PRINTER_CHANGE_FAILED_CONNECTION_PRINTER) words += "PRINTER FAILED CONNECTION: ";
    // PRINTER_CHANGE_PRINTER is a mask that covers the single printer bits above, so a set-printer
    // change reads "SET PRINTER:PRINTER STATUS CHANGE: ".
    if (change & PRINTER_CHANGE_PRINTER) words += "PRINTER STATUS CHANGE: ";
    return words;
}

std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(value));
    return text;
}

class Monitor {
public:
    // The listener and the options are held by reference and must outlive the monitor; the change
    // handle is used but not closed here.
    Monitor(HANDLE change, Listener& listener, NotifyOptions& options)
        : change_(change), listener_(listener), options_(options) {}

    // One notification: fetch it, tell the listener, trace it.
    void Process() {
        DWORD change = 0;
        UniqueNotifyInfo info = Fetch(&change, 0, "Could not get spooler notification data - check the spooler service!");
        // After a discard the spooler sends no further notifications until it is asked for a
        // refresh, so this second fetch is what keeps the monitoring alive.
        if (info && (info.get()->Flags & PRINTER_NOTIFY_INFO_DISCARDED)) {
            listener_.OnTrace("Some PNI data was discarded. Spooler service may be offline?");
            info.reset();
            // The trace line keeps the change value of the notification that woke the
            // monitor: it tells what happened. The refresh only re-reads the current
            // state of every job, and its own change value says nothing about this event.
            DWORD refreshChange = 0;
            info = Fetch(&refreshChange, PRINTER_NOTIFY_OPTIONS_REFRESH,
                         "Attempt to rehook the spooler has failed - check the spooler service!");
        }
        // A fetch that succeeds without data is reported, and the loop waits again. A fetch that
        // fails throws from Fetch instead and ends the monitoring.
        if (!info) {
            listener_.OnError("Null PNI encountered, trying again. Spooler service may be offline.");
            return;
        }
        if (info.get()->Count == 0) {
            listener_.OnError("No job-level information was sent, an empty PNI was encountered, trying again.");
            return;
        }

        // A change value with just the SET_JOB bit and one entry for job 12 with status 0x10 gives
        // "NOTIFY SET JOB: J=12 S=0x10".
        std::string line = "NOTIFY " + ChangeWords(change);
        for (DWORD i = 0; i < info.get()->Count; ++i) {
            const PRINTER_NOTIFY_INFO_DATA& entry = info.get()->aData[i];
            // Both requested fields are status values, which the spooler delivers in the first of
            // the two numbers.
            const DWORD value = entry.NotifyData.adwData[0];
            if (entry.Type == JOB_NOTIFY_TYPE) {
                line += " J=" + std::to_string(entry.Id);
                if (entry.Field == JOB_NOTIFY_FIELD_STATUS) {
                    line += " S=0x" + Hex(value);
                    listener_.OnSetJob(entry.Id, value);
                }
            } else if (entry.Type == PRINTER_NOTIFY_TYPE) {
                line += " S=0x" + Hex(value);
                listener_.OnPrinterStatusChange(value);
            }
        }
        // Traced after the callbacks, so a listener that throws from one of them gets no trace
        // line for this notification.
        listener_.OnTrace(line);
    }

private:
    UniqueNotifyInfo Fetch(DWORD* change, DWORD flags, const char* failure) {
        // The options object is shared by all fetches. The flag is set for this one call and
        // cleared right after, before anything can throw, so that a refresh does not carry over
        // into the next fetch.
        options_.Get()->Flags = flags;
        PPRINTER_NOTIFY_INFO raw = nullptr;
        const BOOL fetched = FindNextPrinterChangeNotification(change_, change, options_.Get(),
                                                               reinterpret_cast<void**>(&raw));
        options_.Get()->Flags = 0;
        // The owner takes the pointer before the result is checked, so the throw below cannot lose
        // it.
        UniqueNotifyInfo info(raw);
        if (!fetched) throw NativeFailure::Format(80, "%s", failure);
        return info;
    }

    HANDLE change_;
    Listener& listener_;
    NotifyOptions& options_;
};

void WatchUntilQuit(HANDLE change, HANDLE quit, Listener& listener, NotifyOptions& options) {
    Monitor monitor(change, listener, options);
    // When both are signalled the wait reports the lower index, which is the change. That is why
    // quit is polled again before processing. The quit event resets itself when a wait sees it, so
    // both places that see it must return at once.
    const HANDLE waitFor[2] = {change, quit};
    for (;;) {
        const DWORD result = WaitForMultipleObjects(2, waitFor, FALSE, kWaitMilliseconds);
        if (result == WAIT_TIMEOUT) continue;
        if (result == WAIT_OBJECT_0 + 1) return;
        if (result == WAIT_ABANDONED_0) {
            listener.OnError("The print monitor object was abandoned.");
            return;
        }
        if (result == WAIT_FAILED) {
            char message[128];
            // The error code is read here, before the JNI calls in OnError can overwrite it.
            std::snprintf(message, sizeof message, "Wait for notifications failed. Win32 error %lX",
                          static_cast<unsigned long>(GetLastError()));
            listener.OnError(message);
            return;
        }
        if (result != WAIT_OBJECT_0) continue;
        // A quit that came while the spooler kept signalling must not wait behind it.
        if (WaitForSingleObject(quit, 0) == WAIT_OBJECT_0) return;
        monitor.Process();
    }
}

NativeFailure HookFailure(DWORD error) {
    return NativeFailure::Format(80, "Failed to hook into printer notifications (Win32 error %ld)",
                                 static_cast<long>(error));
}

}  // namespace
}  // namespace agent

using namespace agent;

extern "C" {

// Blocks the calling Java thread for as long as the printer is watched. The work runs in three
// stages, each under its own RunNative, and the digit in the guard message tells which one failed.
// A failed stage leaves a Java exception pending and the native returns. Locals are destroyed in
// reverse order: the change notification goes before the slot, so the printer's number and quit
// event stay claimed until the hook is gone.
JNIEXPORT void JNICALL Java_com_velmora_printer_win32_Win32Custom_RunNativePrinterNotifyThread(JNIEnv* env, jclass,
                                                                                              jint handle,
                                                                                              jboolean prepare,
                                                                                              jobject listener) {
    // Declared first so that the priority goes back to normal after everything else.
    ThreadPriorityBoost boost;
    std::optional<ClaimedSlot> slot;

    // Claiming the slot and preparing the printer.
    const bool claimed = RunNative(env, "Unexpected error occurred in RunNativePrinterNotifyThread:1!", false, [&] {
        // No open printer has the number 0; it must not match a free slot.
        if (handle == 0) throw HookFailure(ERROR_INVALID_HANDLE);
        size_t index = 0;
        HANDLE quitEvent = nullptr;
        switch (NotifySlots().Claim(handle, &index, &quitEvent)) {
        case NotifySlotTable::ClaimResult::Duplicate:
            throw NativeFailure::Format(80, "Cannot start a duplicate printer notification thread!");
        case NotifySlotTable::ClaimResult::Full:
            throw NativeFailure::Format(80, "Failed to allocate data for printer notification thread!");
        case NotifySlotTable::ClaimResult::NoEvent:
            // Not a NativeFailure, so Java gets the guard message ending in ":1!" and not this
            // text.
            throw std::runtime_error("no quit event");
        case NotifySlotTable::ClaimResult::Claimed:
            break;
        }
        // Done straight after the claim, so that the slot is freed if anything later fails.
        // Without it the printer would stay a duplicate for the life of the process.
        slot.emplace(index, quitEvent);
        if (prepare == JNI_TRUE) PrepareSpooler(PrinterFor(handle));
        return true;
    });
    if (!claimed) return;

    // Finding the listener's methods and hooking into the spooler.
    NotifyOptions options;
    Listener callbacks(env, listener);
    UniqueChangeNotification change;
    const bool hooked = RunNative(env, "Unexpected error occurred in RunNativePrinterNotifyThread:2!", false, [&] {
        // Tested before LookUpMethods, which hands the reference to GetObjectClass, where null is
        // not allowed.
        if (listener == nullptr) throw std::invalid_argument("no listener");
        if (!callbacks.LookUpMethods()) throw JavaExceptionPending{};
        // The zero filter asks for no general change events, so the two status fields in the
        // options are what wakes the monitor. A number without an open printer gives a null
        // handle, which the call refuses and HookFailure reports.
        HANDLE opened = FindFirstPrinterChangeNotification(PrinterFor(handle), 0, 0, options.Get());
        if (opened == nullptr || opened == INVALID_HANDLE_VALUE) throw HookFailure(GetLastError());
        change.reset(opened);
        return true;
    });
    if (!hooked) return;

    // Raised only once the hook stands, so preparing the printer and hooking run at the thread's
    // own priority.
    boost.Raise();
    RunNative(env, "Unexpected error occurred in RunNativePrinterNotifyThread:3!",
              [&] { WatchUntilQuit(change.get(), slot->QuitEvent(), callbacks, options); });
}

// Signals the monitoring thread and returns without waiting for it. The slot stays claimed until
// that thread has left, so starting a monitor for the same printer right away can still be refused
// as a duplicate. A quit sent before the loop begins is not lost: the event stays signalled until
// a wait takes it.
JNIEXPORT void JNICALL Java_com_velmora_printer_win32_Win32Custom_QuitNativePrinterNotifyThread(JNIEnv* env, jclass,
                                                                                               jint handle) {
    RunNative(env, "Unexpected error occurred in QuitNativePrinterNotifyThread!", [&] {
        if (!NotifySlots().SignalQuit(handle)) {
            throw NativeFailure::Format(
                200, "Failed to find printer notification thread!  A limit has been reached or the system is unstable!");
        }
    });
}

}  // extern "C"
