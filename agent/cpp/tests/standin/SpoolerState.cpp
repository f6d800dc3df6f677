/*
 * Backs a pretend print spooler with one shared State, reached through TheState, and with the
 * conversions around it. Text and device modes arrive as ANSI or wide, are held wide, and can be
 * narrowed again on the way out. Enter logs a call and applies a planned failure, while
 * TakeShortAnswer yields a planned byte count that AnswerShort can turn into a sizing reply. The
 * State methods take no lock themselves, so a Locked object has to live around them and around the
 * use of any pointer they return.
 */
#include "SpoolerState.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace standin {

Text TextOf(const char* text) {
    return text ? Text(Widen(text)) : std::nullopt;
}

// A length of -1 counts the terminator too, and the resize drops it: "abc" gives 4 units, then 3.
// A failed count of 0 still gets a one-unit buffer, so the result is an empty string and the
// resize can't wrap.
std::wstring Widen(const char* text) {
    const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(units > 0 ? units : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), units);
    wide.resize(wide.size() - 1);
    return wide;
}

namespace {

std::string Narrow(const std::wstring& text, UINT codePage) {
    // Both default-character arguments stay null because CP_UTF8 doesn't accept them; flags of 0
    // leave best-fit mapping on for CP_ACP.
    const int bytes = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(bytes > 0 ? bytes : 1), '\0');
    WideCharToMultiByte(codePage, 0, text.c_str(), -1, narrow.data(), bytes, nullptr, nullptr);
    narrow.resize(narrow.size() - 1);
    return narrow;
}

// A device mode in the other character width: the two names converted, the fields
// between and after them as they are, the driver's extra bytes appended.
template <typename To, typename From, typename ConvertName>
std::vector<BYTE> ConvertDevMode(const From* mode, ConvertName&& convertName) {
    To out{};
    convertName(mode->dmDeviceName, out.dmDeviceName);
    const BYTE* from = reinterpret_cast<const BYTE*>(mode);
    BYTE* to = reinterpret_cast<BYTE*>(&out);
    std::memcpy(to + offsetof(To, dmSpecVersion), from + offsetof(From, dmSpecVersion),
                offsetof(From, dmFormName) - offsetof(From, dmSpecVersion));
    convertName(mode->dmFormName, out.dmFormName);
    // The length follows the mode's own dmSize, so a shorter structure isn't read past its end and
    // its missing fields stay zero. dmSize must lie between the offset of dmLogPixels and
    // sizeof(From).
    std::memcpy(to + offsetof(To, dmLogPixels), from + offsetof(From, dmLogPixels),
                mode->dmSize - offsetof(From, dmLogPixels));
    // Has to follow the first memcpy, which brought over the source's dmSize. Only the names
    // change width: a full ANSI mode of 156 bytes becomes 156 + 220 - 156 = 220.
    out.dmSize = static_cast<WORD>(mode->dmSize + sizeof(To) - sizeof(From));
    std::vector<BYTE> bytes(to, to + out.dmSize);
    bytes.insert(bytes.end(), from + mode->dmSize, from + mode->dmSize + mode->dmDriverExtra);
    return bytes;
}

}  // namespace

std::string BestFit(const std::wstring& text) {
    return Narrow(text, CP_ACP);
}

std::string Utf8(const wchar_t* text) {
    return Narrow(text, CP_UTF8);
}

std::vector<BYTE> DevModeBytes(const DEVMODEW* mode) {
    if (mode == nullptr) return {};
    const BYTE* bytes = reinterpret_cast<const BYTE*>(mode);
    return std::vector<BYTE>(bytes, bytes + mode->dmSize + mode->dmDriverExtra);
}

std::vector<BYTE> DevModeBytes(const DEVMODEA* mode) {
    if (mode == nullptr) return {};
    // Converts the whole fixed array instead of stopping at a terminator, so a name filling all
    // CCHDEVICENAME characters stays within bounds.
    return ConvertDevMode<DEVMODEW>(mode, [](const BYTE* name, WCHAR* to) {
        MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(name), CCHDEVICENAME, to, CCHDEVICENAME);
    });
}

std::vector<BYTE> AnsiDevModeBytes(const std::vector<BYTE>& wideMode) {
    if (wideMode.empty()) return {};
    return ConvertDevMode<DEVMODEA>(reinterpret_cast<const DEVMODEW*>(wideMode.data()), [](const WCHAR* name, BYTE* to) {
        WideCharToMultiByte(CP_ACP, 0, name, CCHDEVICENAME, reinterpret_cast<char*>(to), CCHDEVICENAME, nullptr,
                            nullptr);
    });
}

namespace {
constexpr const wchar_t* kDefaultSpoolDirectory = L"C:\\windows\\system32\\spool\\PRINTERS";
}

State::State() : spoolDirectory(kDefaultSpoolDirectory) {
    InitializeCriticalSection(&lock_);
}

State::~State() {
    DeleteCriticalSection(&lock_);
}

// handleCount_ keeps its value, so a handle from before the reset is not issued again and stays
// unknown to FindHandle.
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
    spoolDirectory = kDefaultSpoolDirectory;
}

bool State::Enter(const StandInCall& call, DWORD* error) {
    calls.push_back(call);
    for (auto failure = failures.begin(); failure != failures.end(); ++failure) {
        if (failure->function != call.function) continue;
        // A remaining of 3 lets two matching calls through and fails the third.
        if (--failure->remaining == 0) {
            *error = failure->error;
            // Erased before the throw or return, so each entry fires once.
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
        // Here the count is of calls served: 2 answers two calls, then the entry goes.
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
    // For 64 bytes, a capacity of 63 fails and 64 yields one zeroed entry.
    std::memset(buffer, 0, bytes);
    if (returned) *returned = 1;
    return TRUE;
}

// Ignores case and skips unnamed printers. The pointer lasts only until the printers vector
// changes.
Printer* State::FindPrinter(const std::wstring& name) {
    for (Printer& printer : printers) {
        if (printer.name && _wcsicmp(printer.name->c_str(), name.c_str()) == 0) return &printer;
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
    // The first handle is 0x100004A4C, the second 0x200004A4C.
    const HANDLE handle = reinterpret_cast<HANDLE>((handleCount_ << 32) | 0x4A4CULL);
    handles_[handle] = open;
    return handle;
}

bool State::CloseHandleValue(HANDLE handle) {
    return handles_.erase(handle) != 0;
}

bool State::IsServerName(const wchar_t* name) const {
    return name != nullptr && !serverName.empty() && _wcsicmp(name, serverName.c_str()) == 0;
}

State& TheState() {
    static State state;
    return state;
}

StandInCall CallRecord(const char* function, HANDLE handle) {
    StandInCall call{};
    // The record starts zeroed, so stopping one short keeps the terminator.
    std::strncpy(call.function, function, sizeof call.function - 1);
    call.handle = reinterpret_cast<unsigned long long>(handle);
    return call;
}

// The mask bit tells a null text from an empty one. The copy stops at 299 characters and leaves
// the last untouched, so the array must arrive zeroed.
void CopyText(char (&to)[300], const char* from, DWORD* nullMask, DWORD bit) {
    if (from == nullptr) {
        *nullMask |= 1u << bit;
        return;
    }
    std::strncpy(to, from, sizeof to - 1);
}

void CopyText(char (&to)[300], const wchar_t* from, DWORD* nullMask, DWORD bit) {
    if (from == nullptr) {
        *nullMask |= 1u << bit;
        return;
    }
    std::strncpy(to, Utf8(from).c_str(), sizeof to - 1);
}

}  // namespace standin
