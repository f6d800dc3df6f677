/*
 * Formats each message as one line and writes it to a mailslot that is opened for that message
 * alone. Write holds section_ from reading the settings to sending, and the property members take
 * the same lock through their four helpers, so a line never mixes settings from before and after a
 * change. Area and name are stored as given and checked only in Write, where one that cannot be
 * used drops the message and still returns S_OK.
 */
#include "Trace.h"

#include "ByteText.h"
#include "StringProperty.h"
#include "TraceLine.h"

#include <win/Handle.h>

namespace kestrine {
namespace {

// This computer's name as the system holds it, read once per process: asking the system
// costs more than a whole trace line, and the name in use changes only with a restart.
const std::wstring& ComputerName() {
    // The static is initialised once even when several threads arrive together. A failed read is
    // kept as an empty name for the life of the process.
    static const std::wstring name = [] {
        wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1];
        // Going in, the length counts the terminator; coming out, it does not, so it is the length
        // of the name.
        DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
        return GetComputerNameW(buffer, &length) ? std::wstring(buffer, length) : std::wstring();
    }();
    return name;
}

bool IsComputerName(std::wstring_view area, const std::wstring& computer) {
    // An unknown computer name matches no area. The invariant locale keeps the answer the same
    // under every user's settings.
    return !computer.empty() &&
           CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, area.data(), static_cast<int>(area.size()),
                          computer.data(), static_cast<int>(computer.size())) == CSTR_EQUAL;
}

}  // namespace

Trace::Trace() : area_(ComputerName()) {}

STDMETHODIMP Trace::put_Value(BSTR message) { return Write(message); }

STDMETHODIMP Trace::Write(BSTR message) {
    // A null BSTR has length 0 as well, so null and empty messages both end here without taking
    // the lock.
    if (SysStringLen(message) == 0) return S_OK;
    return Trapped([&]() -> HRESULT {
        win::Lock lock(section_);
        const std::wstring& computer = ComputerName();
        TraceLineParts parts;
        // Only VARIANT_TRUE, which is -1, switches a stamp on; a caller that stores 1 leaves it
        // off.
        if (machineStamp_ == VARIANT_TRUE) parts.machine = ToAnsiBytes(computer);
        if (timeStamp_ == VARIANT_TRUE) {
            SYSTEMTIME now;
            GetLocalTime(&now);
            parts.time = now;
        }
        // `parts` holds only views of these two strings, so they must stay alive until the line is
        // formatted.
        const std::string prefix = ToAnsiBytes(prefix_.View());
        const std::string text = ToAnsiBytes(com::View(message));
        parts.prefix = prefix;
        parts.message = text;
        const std::string line = FormatTraceLine(parts);
        // An area or name that the code page cannot hold exactly addresses no mailslot
        // (a look-alike would address another one): nothing is sent, as for any path
        // that does not open.
        // This computer is addressed as ".", whatever its name holds.
        const std::optional<std::string> area =
            IsComputerName(area_.View(), computer) ? std::optional<std::string>(".") : ToAnsiName(area_.View());
        const std::optional<std::string> name = ToAnsiName(name_.View());
        if (!area || !name) return S_OK;
        // A computer name that does not convert is passed as empty and then equals no area that
        // MailslotPath accepts.
        const std::string path = MailslotPath(*area, *name, ToAnsiName(computer).value_or(std::string()));
        if (path.empty()) return S_OK;
        // OPEN_EXISTING fails when no reader on this machine has created the slot, which ends the
        // call quietly. The handle closes on leaving the lambda.
        const win::UniqueHandle slot(
            CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!slot) return S_OK;
        DWORD written = 0;
        // One write is one mailslot message, so the reader gets the line whole. The result is not
        // looked at, as a lost line is no error for the caller.
        WriteFile(slot.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        Sleep(0);
        return S_OK;
    });
}

HRESULT Trace::GetString(const com::Bstr& field, BSTR* out) {
    win::Lock lock(section_);
    // A string that was never set, such as the prefix at first, reads as empty and not as null.
    return CopyStringOut(field, out, EmptyAs::EmptyString);
}

HRESULT Trace::PutString(com::Bstr& field, BSTR value) {
    win::Lock lock(section_);
    // The old value survives when memory runs out, because the field is replaced only after the
    // copy has succeeded.
    return StoreStringCopy(field, value);
}

HRESULT Trace::GetFlag(const VARIANT_BOOL& field, VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    win::Lock lock(section_);
    *out = field;
    return S_OK;
}

HRESULT Trace::PutFlag(VARIANT_BOOL& field, VARIANT_BOOL value) {
    win::Lock lock(section_);
    // The value is stored unchanged, so what was put is what a get returns, even if Write does not
    // count it as true.
    field = value;
    return S_OK;
}

STDMETHODIMP Trace::get_Prefix(BSTR* prefix) { return GetString(prefix_, prefix); }
STDMETHODIMP Trace::put_Prefix(BSTR prefix) { return PutString(prefix_, prefix); }
STDMETHODIMP Trace::get_BroadcastArea(BSTR* area) { return GetString(area_, area); }
STDMETHODIMP Trace::put_BroadcastArea(BSTR area) { return PutString(area_, area); }
STDMETHODIMP Trace::get_BroadcastName(BSTR* name) { return GetString(name_, name); }
STDMETHODIMP Trace::put_BroadcastName(BSTR name) { return PutString(name_, name); }
STDMETHODIMP Trace::get_AutoTimeStamp(VARIANT_BOOL* value) { return GetFlag(timeStamp_, value); }
STDMETHODIMP Trace::put_AutoTimeStamp(VARIANT_BOOL value) { return PutFlag(timeStamp_, value); }
STDMETHODIMP Trace::get_AutoMachineStamp(VARIANT_BOOL* value) { return GetFlag(machineStamp_, value); }
STDMETHODIMP Trace::put_AutoMachineStamp(VARIANT_BOOL value) { return PutFlag(machineStamp_, value); }

}  // namespace kestrine
