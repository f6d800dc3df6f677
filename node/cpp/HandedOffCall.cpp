#include "HandedOffCall.h"

#include <algorithm>

namespace cluster {
namespace {

// How often a waiting worker looks at its terminate flag.
constexpr DWORD kSliceMs = 100;

bool Expired(ULONGLONG deadline) { return deadline != kNoDeadline && GetTickCount64() >= deadline; }

DWORD NextSlice(ULONGLONG deadline) {
    if (deadline == kNoDeadline) return kSliceMs;
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(kSliceMs, deadline - now));
}

// A failure's own code, never 0: a call that did not run must not read as answered.
DWORD LastErrorOr(DWORD fallback) {
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : fallback;
}

}  // namespace

HandedOffCall::~HandedOffCall() {
    if (answered_ != nullptr) CloseHandle(answered_);
}

void HandedOffCall::Release() {
    if (InterlockedDecrement(&references_) == 0) delete this;
}

// The thread holds a reference to the library, so that an unload after a given-up call
// does not pull the code from under it.
DWORD WINAPI HandedOffCall::ThreadMain(LPVOID parameter) {
    auto* call = static_cast<HandedOffCall*>(parameter);
    const HMODULE library = call->library_;
    call->Run();
    SetEvent(call->answered_);
    call->Release();
    FreeLibraryAndExitThread(library, 0);
}

Handoff RunHandedOff(HandedOffCall& call, const WaitLimit& limit, DWORD& error) {
    call.answered_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (call.answered_ == nullptr) {
        error = LastErrorOr(ERROR_NOT_ENOUGH_MEMORY);
        return Handoff::kNoThread;
    }
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&HandedOffCall::ThreadMain), &call.library_)) {
        error = LastErrorOr(ERROR_MOD_NOT_FOUND);
        return Handoff::kNoThread;
    }
    InterlockedIncrement(&call.references_);
    HANDLE thread = CreateThread(nullptr, 0, HandedOffCall::ThreadMain, &call, 0, nullptr);
    if (thread == nullptr) {
        error = LastErrorOr(ERROR_NOT_ENOUGH_MEMORY);
        InterlockedDecrement(&call.references_);
        FreeLibrary(call.library_);
        call.library_ = nullptr;
        return Handoff::kNoThread;
    }
    CloseHandle(thread);
    for (;;) {
        if (WaitForSingleObject(call.answered_, NextSlice(limit.deadline)) == WAIT_OBJECT_0) return Handoff::kAnswered;
        if (Expired(limit.deadline) || (limit.worker != nullptr && ClusWorkerCheckTerminate(limit.worker)))
            return Handoff::kGivenUp;
    }
}

}  // namespace cluster
