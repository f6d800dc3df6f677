// The COM side of a program that is also a local server: its class objects, offered
// to COM while the program runs, and the shutdown monitor that ends the UI thread's
// message loop once nothing has held the module's lock count for a while.
#pragma once

#include "ClassFactory.h"

#include <windows.h>

#include <cstddef>
#include <vector>

namespace com {

class LocalServer {
public:
    // One server per process; `entries` must outlive it.
    LocalServer(const ClassEntry* entries, size_t count, DWORD shutdownTimeoutMs, DWORD pauseMs);
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // The server of this process, or null before one is constructed.
    static LocalServer* Current();

    // Starts the monitor thread for the calling (UI) thread. From then on, once the lock
    // count has dropped to 0 and stayed there for the shutdown time-out with no lock
    // taken and released in between, the monitor posts WM_QUIT (wParam 0) to that thread.
    HRESULT StartMonitor();

    // CoRegisterClassObject for every class of the table; with REGCLS_SUSPENDED the
    // objects are served once ResumeClassObjects runs.
    HRESULT RegisterClassObjects(DWORD context, DWORD flags);
    HRESULT ResumeClassObjects();
    void RevokeClassObjects();

    // The module's lock count (objects, LockServer calls and owners such as a window).
    static void Lock();
    static void Unlock();
    static LONG LockCount();

    DWORD ShutdownTimeout() const { return timeoutMs_; }
    DWORD Pause() const { return pauseMs_; }
    // Whoever releases the last lock on purpose may shorten both to 0.
    void SetShutdownTimes(DWORD timeoutMs, DWORD pauseMs);

private:
    static void OnLastUnlock();
    static unsigned __stdcall MonitorThread(void* parameter);
    void Monitor();

    const ClassEntry* entries_;
    size_t count_;
    volatile DWORD timeoutMs_;
    volatile DWORD pauseMs_;
    HANDLE shutdownEvent_ = nullptr;  // auto-reset, signalled by the last unlock
    volatile LONG activity_ = 0;      // set by the last unlock, cleared by the monitor
    DWORD uiThreadId_ = 0;
    std::vector<DWORD> cookies_;
};

}  // namespace com
