// Service manager calls that the manager may hold for long (a control while the service's
// handler runs, a start while its process comes up, a stop that waits for the service)
// run on a thread of their own, and their caller waits for them in slices: until the call
// is answered, the caller's deadline passes, or the worker that waits is told to end. A
// call given up finishes alone on its thread; it owns what it uses, so that nothing it
// touches goes away under it.
#pragma once

#include "ClusterApi.h"

namespace cluster {

constexpr ULONGLONG kNoDeadline = ~0ULL;

// How long a caller waits for a handed-off call.
struct WaitLimit {
    ULONGLONG deadline = kNoDeadline;  // a GetTickCount64 time
    PCLUS_WORKER worker = nullptr;     // when set, its terminate flag ends the wait too
};

enum class Handoff {
    kAnswered,  // the call's answers can be read
    kGivenUp,   // the wait ended first; the call goes on alone
    kNoThread,  // no thread could be started; the call never ran
};

// One call with its inputs and answers. Created with new (std::nothrow); its thread and
// its caller each hold a reference, and whoever lets go last deletes it.
class HandedOffCall {
public:
    HandedOffCall(const HandedOffCall&) = delete;
    HandedOffCall& operator=(const HandedOffCall&) = delete;

    // Runs on the call's own thread.
    virtual void Run() = 0;
    // Lets go of the caller's reference.
    void Release();

protected:
    HandedOffCall() = default;
    virtual ~HandedOffCall();

private:
    friend Handoff RunHandedOff(HandedOffCall& call, const WaitLimit& limit, DWORD& error);
    static DWORD WINAPI ThreadMain(LPVOID parameter);

    LONG references_ = 1;
    HANDLE answered_ = nullptr;
    HMODULE library_ = nullptr;
};

// Starts `call` on its own thread and waits for it within `limit`. kNoThread sets `error`
// to why. The caller releases `call` afterwards in every case.
Handoff RunHandedOff(HandedOffCall& call, const WaitLimit& limit, DWORD& error);

}  // namespace cluster
