#include "Trace.h"

#include "ByteText.h"
#include "StringProperty.h"
#include "TraceLine.h"

#include <win/Handle.h>
#include <win/Text.h>

namespace kestrine {
namespace {

// This computer's name, read once per process: asking the system costs more than a
// whole trace line, and the name in use changes only with a restart.
const std::string& ComputerName() {
    static const std::string name = [] {
        char buffer[MAX_COMPUTERNAME_LENGTH + 1];
        DWORD length = sizeof buffer;
        return GetComputerNameA(buffer, &length) ? std::string(buffer, length) : std::string();
    }();
    return name;
}

}  // namespace

Trace::Trace() : area_(win::ToWide(ComputerName())) {}

STDMETHODIMP Trace::put_Value(BSTR message) { return Write(message); }

STDMETHODIMP Trace::Write(BSTR message) {
    if (SysStringLen(message) == 0) return S_OK;
    return Trapped([&]() -> HRESULT {
        win::Lock lock(section_);
        const std::string& computer = ComputerName();
        TraceLineParts parts;
        if (machineStamp_ == VARIANT_TRUE) parts.machine = computer;
        if (timeStamp_ == VARIANT_TRUE) {
            SYSTEMTIME now;
            GetLocalTime(&now);
            parts.time = now;
        }
        const std::string prefix = ToAnsiBytes(prefix_.View());
        const std::string text = ToAnsiBytes(com::View(message));
        parts.prefix = prefix;
        parts.message = text;
        const std::string line = FormatTraceLine(parts);
        // An area or name that the code page cannot hold exactly addresses no mailslot
        // (a look-alike would address another one): nothing is sent, as for any path
        // that does not open.
        const std::optional<std::string> area = ToAnsiName(area_.View());
        const std::optional<std::string> name = ToAnsiName(name_.View());
        if (!area || !name) return S_OK;
        const std::string path = MailslotPath(*area, *name, computer);
        if (path.empty()) return S_OK;
        const win::UniqueHandle slot(
            CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!slot) return S_OK;
        DWORD written = 0;
        WriteFile(slot.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        Sleep(0);
        return S_OK;
    });
}

HRESULT Trace::GetString(const com::Bstr& field, BSTR* out) {
    win::Lock lock(section_);
    return CopyStringOut(field, out, EmptyAs::EmptyString);
}

HRESULT Trace::PutString(com::Bstr& field, BSTR value) {
    win::Lock lock(section_);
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
