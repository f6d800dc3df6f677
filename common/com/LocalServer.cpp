/*
 * Ends the UI thread's message loop once the module has been unused for long enough, and offers
 * the program's class objects to COM. The constructor hooks the module's last unlock, but such
 * unlocks are ignored until StartMonitor has made the event. From then on each last unlock signals
 * that event, and the monitor thread measures the quiet time and posts WM_QUIT. Class objects are
 * registered independently of the monitor; their cookies are kept until they are revoked, at the
 * latest by the destructor.
 */
#include "LocalServer.h"

#include "Module.h"

#include <process.h>

#include <new>

namespace com {
namespace {

LocalServer* current = nullptr;
HANDLE monitorThread = nullptr;
volatile LONG stopMonitor = 0;

}  // namespace

LocalServer::LocalServer(const ClassEntry* entries, size_t count, DWORD shutdownTimeoutMs, DWORD pauseMs)
    : entries_(entries), count_(count), timeoutMs_(shutdownTimeoutMs), pauseMs_(pauseMs) {
    current = this;
    Module::SetLastUnlockHandler(&LocalServer::OnLastUnlock);
}

LocalServer::~LocalServer() {
    // Revoking first keeps COM from handing out class objects while the rest is taken down.
    RevokeClassObjects();
    Module::SetLastUnlockHandler(nullptr);
    if (monitorThread) {
        // The monitor may still wait for a last unlock that never came (the loop ended
        // another way): wake it and let it end before its event goes.
        InterlockedExchange(&stopMonitor, 1);
        SetEvent(shutdownEvent_);
        WaitForSingleObject(monitorThread, INFINITE);
        CloseHandle(monitorThread);
        monitorThread = nullptr;
    }
    if (shutdownEvent_) CloseHandle(shutdownEvent_);
    current = nullptr;
}

LocalServer* LocalServer::Current() { return current; }

void LocalServer::Lock() { Module::Lock(); }
void LocalServer::Unlock() { Module::Unlock(); }
LONG LocalServer::LockCount() { return Module::LockCount(); }

void LocalServer::SetShutdownTimes(DWORD timeoutMs, DWORD pauseMs) {
    // The monitor reads the time-out when it begins a wait, so a wait already under way runs on
    // with the old one.
    timeoutMs_ = timeoutMs;
    pauseMs_ = pauseMs;
}

void LocalServer::OnLastUnlock() {
    LocalServer* server = current;
    if (!server || !server->shutdownEvent_) return;
    // The flag is set before the event, so a monitor whose wait has just timed out can still see
    // that there was activity.
    InterlockedExchange(&server->activity_, 1);
    SetEvent(server->shutdownEvent_);
}

HRESULT LocalServer::StartMonitor() {
    // The handle stays set until the destructor, so a second call changes nothing, even after the
    // monitor has posted its WM_QUIT.
    if (monitorThread) return S_FALSE;
    uiThreadId_ = GetCurrentThreadId();
    shutdownEvent_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!shutdownEvent_) return HRESULT_FROM_WIN32(GetLastError());
    // An earlier server in this process may have left the flag at 1, which would end the new
    // thread at its first wake-up.
    InterlockedExchange(&stopMonitor, 0);
    const uintptr_t thread = _beginthreadex(nullptr, 0, &LocalServer::MonitorThread, this, 0, nullptr);
    if (thread == 0) return E_FAIL;
    monitorThread = reinterpret_cast<HANDLE>(thread);
    return S_OK;
}

unsigned __stdcall LocalServer::MonitorThread(void* parameter) {
    static_cast<LocalServer*>(parameter)->Monitor();
    return 0;
}

void LocalServer::Monitor() {
    for (;;) {
        WaitForSingleObject(shutdownEvent_, INFINITE);
        if (stopMonitor) return;
        // Each new last unlock within the time-out starts the wait again.
        DWORD waited;
        do {
            InterlockedExchange(&activity_, 0);
            waited = WaitForSingleObject(shutdownEvent_, timeoutMs_);
            if (stopMonitor) return;
        } while (waited == WAIT_OBJECT_0);
        // An unlock may arrive between the time-out and this test, and a lock may be held again;
        // either sends the monitor back to the outer wait. With a time-out of 5000 ms and last
        // unlocks at 0 and 3000 ms, WM_QUIT is posted at about 8000 ms.
        if (!activity_ && LockCount() == 0) {
            PostThreadMessageA(uiThreadId_, WM_QUIT, 0, 0);
            return;
        }
    }
}

HRESULT LocalServer::RegisterClassObjects(DWORD context, DWORD flags) {
    for (size_t i = 0; i < count_; ++i) {
        ComPtr<IClassFactory> factory;
        // COM holds a reference to each registered factory. If those references locked the module,
        // the count could not reach 0 while the classes are on offer.
        HRESULT hr = CreateClassFactory(entries_[i].create, ClientReferences::DoNotLock, factory.Put());
        if (FAILED(hr)) return hr;
        DWORD cookie = 0;
        hr = CoRegisterClassObject(*entries_[i].clsid, factory.Get(), context, flags, &cookie);
        // Classes registered before the failure stay registered; their cookies are already stored,
        // so RevokeClassObjects withdraws them.
        if (FAILED(hr)) return hr;
        cookies_.push_back(cookie);
    }
    return S_OK;
}

HRESULT LocalServer::ResumeClassObjects() { return CoResumeClassObjects(); }

void LocalServer::RevokeClassObjects() {
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    cookies_.clear();
}

}  // namespace com
