#include "SpoolerState.h"

#include <cstring>
#include <new>

namespace standin {

std::vector<BYTE> DevModeBytes(const DEVMODEA* mode) {
    if (mode == nullptr) return {};
    const BYTE* bytes = reinterpret_cast<const BYTE*>(mode);
    return std::vector<BYTE>(bytes, bytes + mode->dmSize + mode->dmDriverExtra);
}

State::State() {
    InitializeCriticalSection(&lock_);
}

State::~State() {
    DeleteCriticalSection(&lock_);
}

void State::Reset() {
    for (auto& [handle, hook] : hooks) {
        if (!hook.broken) CloseHandle(handle);
    }
    hooks.clear();
    for (void* info : notifyInfo) HeapFree(GetProcessHeap(), 0, info);
    notifyInfo.clear();
    badNotifyInfoFrees = 0;
    closedHooks = 0;
    hookKind = StandInHookEvent;
    printers.clear();
    serverName.clear();
    serverData.clear();
    calls.clear();
    failures.clear();
    shortAnswers.clear();
    refreshChange = 0;
    handles_.clear();
    nextJobId = 1;
}

bool State::Enter(const StandInCall& call, DWORD* error) {
    calls.push_back(call);
    for (auto failure = failures.begin(); failure != failures.end(); ++failure) {
        if (failure->function != call.function) continue;
        if (--failure->remaining == 0) {
            *error = failure->error;
            failures.erase(failure);
            if (*error == 0) throw std::bad_alloc();
            SetLastError(*error);
            return true;
        }
    }
    return false;
}

std::optional<DWORD> State::TakeShortAnswer(const char* function) {
    for (auto answer = shortAnswers.begin(); answer != shortAnswers.end(); ++answer) {
        if (answer->function != function) continue;
        const DWORD bytes = answer->bytes;
        if (--answer->calls == 0) shortAnswers.erase(answer);
        return bytes;
    }
    return std::nullopt;
}

BOOL AnswerShort(DWORD bytes, BYTE* buffer, DWORD capacity, DWORD* needed, DWORD* returned) {
    *needed = bytes;
    if (returned) *returned = 0;
    if (bytes == 0) return TRUE;
    if (buffer == nullptr || capacity < bytes) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memset(buffer, 0, bytes);
    if (returned) *returned = 1;
    return TRUE;
}

Printer* State::FindPrinter(const std::string& name) {
    for (Printer& printer : printers) {
        if (printer.name && _stricmp(printer.name->c_str(), name.c_str()) == 0) return &printer;
    }
    return nullptr;
}

const OpenHandle* State::FindHandle(HANDLE handle) const {
    const auto found = handles_.find(handle);
    return found == handles_.end() ? nullptr : &found->second;
}

HANDLE State::NewHandle(const OpenHandle& open) {
    // Every handle lies above 4 GB and all share their low 32 bits: a caller that keeps
    // only the low half hands back a handle that names nothing.
    ++handleCount_;
    const HANDLE handle = reinterpret_cast<HANDLE>((handleCount_ << 32) | 0x4A4CULL);
    handles_[handle] = open;
    return handle;
}

bool State::CloseHandleValue(HANDLE handle) {
    return handles_.erase(handle) != 0;
}

bool State::IsServerName(const char* name) const {
    return name != nullptr && !serverName.empty() && _stricmp(name, serverName.c_str()) == 0;
}

State& TheState() {
    static State state;
    return state;
}

StandInCall CallRecord(const char* function, HANDLE handle) {
    StandInCall call{};
    std::strncpy(call.function, function, sizeof call.function - 1);
    call.handle = reinterpret_cast<unsigned long long>(handle);
    return call;
}

void CopyText(char (&to)[300], const char* from, DWORD* nullMask, DWORD bit) {
    if (from == nullptr) {
        *nullMask |= 1u << bit;
        return;
    }
    std::strncpy(to, from, sizeof to - 1);
}

}  // namespace standin
