#include "Serial.h"

#include "PortDump.h"

#include <com/Bstr.h>
#include <com/ReportError.h>
#include <win/Text.h>

#include <algorithm>
#include <optional>

namespace kxcomm {
namespace {

const wchar_t kSource[] = L"kxComm.Serial.1";
// The most bytes one discard drops.
constexpr size_t kMostDiscarded = 4096;
constexpr DWORD kContextAny = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// A read ends when the requested bytes are in, on a 100 ms pause after the first byte,
// or after 20 ms per requested byte plus 500 ms; a write may take 10 ms per byte plus
// 500 ms.
COMMTIMEOUTS PortTimeouts() {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 100;
    timeouts.ReadTotalTimeoutMultiplier = 20;
    timeouts.ReadTotalTimeoutConstant = 500;
    timeouts.WriteTotalTimeoutMultiplier = 10;
    timeouts.WriteTotalTimeoutConstant = 500;
    return timeouts;
}

bool BuildControlBlock(const std::string& settings, DCB& block) {
    DCB built{};
    built.DCBlength = sizeof built;
    if (!BuildCommDCBA(settings.c_str(), &built)) return false;
    block = built;
    return true;
}

std::wstring Widened(const std::string& text) { return win::ToWide(text); }

}  // namespace

Serial::Serial() : events_(*this, DIID__ISerialEvents) { BuildControlBlock(settings_, control_); }

HRESULT Serial::FinalConstruct() {
    // Without the component library the port still works, only without trace lines.
    CoCreateInstance(CLSID_Trace, nullptr, kContextAny, IID_ITrace, trace_.PutVoid());
    return S_OK;
}

void Serial::FinalRelease() {
    if (port_) Close();
    trace_.Reset();
    events_.DisconnectAll();
    AutomationObject::FinalRelease();
}

HRESULT Serial::QueryExtraInterface(REFIID iid, void** out) {
    if (IsEqualIID(iid, IID_ISerialLine)) {
        *out = static_cast<ISerialLine*>(this);
        AddRef();
        return S_OK;
    }
    if (!IsEqualIID(iid, IID_IConnectionPointContainer)) return E_NOINTERFACE;
    *out = static_cast<IConnectionPointContainer*>(&events_);
    events_.AddRef();
    return S_OK;
}

HRESULT Serial::Fail(const wchar_t* description, HRESULT hr) const {
    return com::ReportError(kSource, IID_ISerial, description, hr);
}

void Serial::TraceLine(std::wstring_view text) const {
    if (!trace_) return;
    com::Bstr line(text);
    trace_->Write(line.Get());
}

STDMETHODIMP Serial::get_PortName(BSTR* name) {
    if (!name) return E_POINTER;
    return com::Bstr(Widened(portName_)).CopyTo(name);
}

STDMETHODIMP Serial::put_PortName(BSTR name) {
    if (port_) return Fail(L"Cannot change port name while port is open.", E_FAIL);
    TraceLine(L"PortName: " + std::wstring(com::View(name)));
    // Exactly the name given: a look-alike ("COM\uff15" as "COM5") or a name cut at a NUL
    // would open another device.
    const std::optional<std::string> exact = win::ToMultiByteExact(com::View(name));
    if (!exact)
        return Fail(L"The port name holds a character that the system code page cannot represent", E_INVALIDARG);
    if (exact->find('\0') != std::string::npos) return Fail(L"The port name holds a NUL character", E_INVALIDARG);
    portName_ = *exact;
    return S_OK;
}

STDMETHODIMP Serial::get_Settings(BSTR* settings) {
    if (!settings) return E_POINTER;
    return com::Bstr(Widened(settings_)).CopyTo(settings);
}

STDMETHODIMP Serial::put_Settings(BSTR settings) {
    if (port_) return Fail(L"Cannot change settings while port is open.", E_FAIL);
    TraceLine(L"Settings: " + std::wstring(com::View(settings)));
    const std::optional<std::string> exact = win::ToMultiByteExact(com::View(settings));
    if (!exact) return Fail(L"The settings hold a character that the system code page cannot represent", E_INVALIDARG);
    const std::string& text = *exact;
    DCB block{};
    if (!BuildControlBlock(text, block)) return Fail(L"Invalid port settings", E_FAIL);
    settings_ = text;
    control_ = block;
    return S_OK;
}

STDMETHODIMP Serial::get_PortOpen(VARIANT_BOOL* open) {
    if (!open) return E_POINTER;
    *open = port_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP Serial::put_PortOpen(VARIANT_BOOL open) {
    if (open != VARIANT_TRUE) {
        Close();
        return S_OK;
    }
    TraceLine(L"PortOpen");
    return port_ ? S_OK : Open();
}

HRESULT Serial::Open() {
    win::UniqueHandle handle(CreateFileA(portName_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                         nullptr));
    if (!handle) return Fail(L"Error opening port", com::LastErrorResult());
    // DTR and RTS held off, no XON/XOFF flow control; the rest as the settings gave it.
    control_.fDtrControl = DTR_CONTROL_DISABLE;
    control_.fRtsControl = RTS_CONTROL_DISABLE;
    control_.fOutX = FALSE;
    control_.fInX = FALSE;
    if (!SetCommState(handle.Get(), &control_)) return Fail(L"Error setting port parameters", com::LastErrorResult());
    COMMTIMEOUTS timeouts{};
    GetCommTimeouts(handle.Get(), &timeouts);
    timeouts = PortTimeouts();
    if (!SetCommTimeouts(handle.Get(), &timeouts))
        return Fail(L"Error setting communications timeouts", com::LastErrorResult());
    port_ = std::move(handle);
    return S_OK;
}

void Serial::Close() {
    TraceLine(L"PortClose");
    port_.Reset();
}

STDMETHODIMP Serial::get_Timeout(LONG* timeout) {
    if (!timeout) return E_POINTER;
    *timeout = timeout_;
    return S_OK;
}

STDMETHODIMP Serial::put_Timeout(LONG timeout) {
    timeout_ = timeout;
    return S_OK;
}

STDMETHODIMP Serial::Write(BSTR data) {
    if (!port_) return Fail(L"Port is not open", E_FAIL);
    if (SysStringLen(data) == 0) return S_OK;
    // One character per byte of the code page, exactly: a character that stands for no
    // byte is refused, never sent as the byte of a look-alike.
    const std::optional<std::string> exact = win::ToMultiByteExact(com::View(data));
    if (!exact) return Fail(L"The data holds a character that the system code page cannot represent", E_INVALIDARG);
    const std::string& bytes = *exact;
    TraceLine(L"Write: " + Widened(DumpBytes(bytes, DumpDirection::Written)));
    DWORD written = 0;
    if (!WriteFile(port_.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        return Fail(L"Error writing to port", com::LastErrorResult());
    // The write time-out cut the write short: part of a frame on the line is a failed
    // write, never a success.
    if (written != bytes.size()) return Fail(L"Error writing to port", HRESULT_FROM_WIN32(ERROR_TIMEOUT));
    return S_OK;
}

STDMETHODIMP Serial::Read(LONG maxLength, BSTR* data) {
    if (!data) return E_POINTER;
    if (!port_) return Fail(L"Port is not open", E_FAIL);
    *data = nullptr;
    if (maxLength < 0 || maxLength > kMaxReadLength)
        return Fail(L"MaxLength must be a number of bytes from 0 to 65536", E_INVALIDARG);
    std::string buffer(static_cast<size_t>(maxLength), '\0');
    DWORD count = 0;
    if (!ReadFile(port_.Get(), buffer.data(), static_cast<DWORD>(maxLength), &count, nullptr)) {
        const HRESULT hr = com::LastErrorResult();
        TraceLine(L"Read failed");
        return Fail(L"Error reading from port", hr);
    }
    buffer.resize(count);
    TraceLine(L"Read: " + Widened(DumpBytes(buffer, DumpDirection::Read)));
    com::Bstr result(win::ToWide(buffer));
    if (result.IsNull()) return E_OUTOFMEMORY;
    *data = result.Detach();
    return S_OK;
}

void Serial::TakeWaiting(std::string& dropped, size_t most) {
    // Only what has already arrived: each read asks for no more than the driver's queue
    // holds, so it returns at once.
    while (dropped.size() < most) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(port_.Get(), &errors, &status) || status.cbInQue == 0) break;
        std::string buffer(std::min<size_t>(status.cbInQue, most - dropped.size()), '\0');
        DWORD count = 0;
        if (!ReadFile(port_.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr) || count == 0)
            break;
        dropped.append(buffer.data(), count);
    }
}

void Serial::TraceDiscarded(const std::string& dropped, LONG* discarded) const {
    *discarded = static_cast<LONG>(dropped.size());
    if (!dropped.empty()) TraceLine(L"Discarded: " + Widened(DumpBytes(dropped, DumpDirection::Read)));
}

STDMETHODIMP Serial::DiscardWaiting(LONG* discarded) {
    if (!discarded) return E_POINTER;
    *discarded = 0;
    if (!port_) return E_FAIL;  // nothing waits on a closed port; the caller's write reports it
    // A device that never stops sending is cut off after one buffer's worth, so the
    // caller's frame still goes out.
    std::string dropped;
    TakeWaiting(dropped, kMostDiscarded);
    TraceDiscarded(dropped, discarded);
    return S_OK;
}

STDMETHODIMP Serial::DiscardUntilQuiet(LONG quietMs, LONG* discarded) {
    if (!discarded) return E_POINTER;
    *discarded = 0;
    if (!port_) return E_FAIL;
    if (quietMs < 0) return E_INVALIDARG;
    // The queue is looked at every few milliseconds: a byte that arrives restarts the
    // wait. A device that never falls quiet is given up on, so the caller is not held.
    constexpr DWORD kPollMs = 10;
    constexpr ULONGLONG kLongestDrainMs = 3000;
    std::string dropped;
    const ULONGLONG started = GetTickCount64();
    ULONGLONG quietSince = started;
    HRESULT hr = S_OK;
    for (;;) {
        const size_t before = dropped.size();
        TakeWaiting(dropped, kMostDiscarded);
        const ULONGLONG now = GetTickCount64();
        if (dropped.size() > before) quietSince = now;
        if (now - quietSince >= static_cast<ULONGLONG>(quietMs)) break;
        if (dropped.size() >= kMostDiscarded || now - started >= kLongestDrainMs) {
            hr = S_FALSE;
            break;
        }
        Sleep(static_cast<DWORD>(std::min<ULONGLONG>(kPollMs, quietSince + quietMs - now)));
    }
    TraceDiscarded(dropped, discarded);
    return hr;
}

}  // namespace kxcomm
