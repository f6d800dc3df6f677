/*
 * Keeps one process-wide state behind a recursive mutex and hands it out through Locked. An
 * exported function fills a record with CallRecord and passes it to Enter, which logs it and may
 * throw or return an injected status before any real answer is made. Answers live in process heap
 * blocks from NewBuffer, which stay in the buffers set until they are freed or Reset runs.
 */
#include "NetApiState.h"

#include <cstring>
#include <new>

namespace standin_net {

namespace {

std::recursive_mutex& TheLock() {
    static std::recursive_mutex lock;
    return lock;
}

State& TheState() {
    static State state;
    return state;
}

}  // namespace

void State::Reset() {
    // The blocks go first, since the assignment below drops the set that knows them.
    for (void* buffer : buffers) HeapFree(GetProcessHeap(), 0, buffer);
    *this = State();
}

NET_API_STATUS State::Enter(const StandInNetCall& call) {
    // Logging comes before the throw and the injected status, so calls that fail that way are in
    // the log too.
    calls.push_back(call);
    // With both a throw and a failure set for a function, this call throws and the failure waits
    // for the next one.
    if (throws.erase(call.function) != 0) throw std::bad_alloc();
    const auto failure = failures.find(call.function);
    if (failure == failures.end()) return NERR_Success;
    const NET_API_STATUS status = failure->second;
    failures.erase(failure);
    return status;
}

BYTE* State::NewBuffer(size_t size) {
    // A size of zero still gets one byte, so the set holds a distinct address for it.
    auto* buffer = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size == 0 ? 1 : size));
    buffers.insert(buffer);
    return buffer;
}

// guard_ is declared before state_, so the lock is taken before the state is first reached.
Locked::Locked() : guard_(TheLock()), state_(TheState()) {}

StandInNetCall CallRecord(const char* function, const WCHAR* server, const WCHAR* name) {
    StandInNetCall call{};
    // The record starts zeroed and one byte is held back, so a longer name is cut but stays
    // terminated.
    std::strncpy(call.function, function, sizeof call.function - 1);
    call.serverIsNull = server == nullptr;
    CopyText(call.server, server);
    CopyText(call.name, name);
    return call;
}

void CopyText(WCHAR (&to)[100], const WCHAR* from) {
    if (from == nullptr) return;
    for (size_t i = 0; i + 1 < 100 && from[i] != 0; ++i) to[i] = from[i];
}

}  // namespace standin_net
