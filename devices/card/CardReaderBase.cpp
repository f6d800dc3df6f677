#include "CardReaderBase.h"

#include "AddressedFrame.h"
#include "Money.h"

#include <com/Bstr.h>
#include <com/ReportError.h>
#include <win/Text.h>

#include <cmath>
#include <string>

namespace kxcard {
namespace {

constexpr DWORD kContextAny = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// The text of a parameter that holds text; none for Empty, numbers, objects and the rest.
bool TextOf(const VARIANT& value, com::Bstr& text) {
    if (value.vt != VT_BSTR) return false;
    text = com::Bstr::CopyOfBstr(value.bstrVal);
    return true;
}

}  // namespace

HRESULT CardReaderBase::CreateSupportObjects(bool usesPort) {
    CoCreateInstance(CLSID_Trace, nullptr, kContextAny, IID_ITrace, trace_.PutVoid());
    HRESULT hr = CoCreateInstance(CLSID_Dictionary, nullptr, kContextAny, IID_IDictionary, parameters_.PutVoid());
    if (FAILED(hr)) return Fail(L"Cannot create the reader parameters: Kestrine.Dictionary is not available", hr);
    CLSID serial{};
    hr = CLSIDFromProgID(L"kxComm.Serial", &serial);
    if (SUCCEEDED(hr)) hr = CoCreateInstance(serial, nullptr, kContextAny, IID_ISerial, port_.PutVoid());
    if (FAILED(hr) && usesPort)
        return Fail(L"Cannot create the serial port: kxComm.Serial is not available", hr);
    openCount_ = 0;
    return S_OK;
}

void CardReaderBase::ReleaseSupportObjects() {
    trace_.Reset();
    port_.Reset();
    parameters_.Reset();
}

HRESULT CardReaderBase::Parameter(const wchar_t* key, com::Variant& value) const {
    value.Clear();
    com::Bstr name(key);
    return parameters_->get_Item(name.Get(), &value);
}

std::optional<double> CardReaderBase::PositiveNumber(const VARIANT& value) {
    com::Variant number;
    if (FAILED(VariantChangeType(&number, const_cast<VARIANT*>(&value), 0, VT_R8))) return std::nullopt;
    if (!std::isfinite(number.dblVal) || !(number.dblVal > 0)) return std::nullopt;
    return number.dblVal;
}

std::optional<double> CardReaderBase::PositiveNumberParameter(const wchar_t* key) const {
    com::Variant value;
    if (FAILED(Parameter(key, value))) return std::nullopt;
    return PositiveNumber(value);
}

std::string CardReaderBase::TextParameter(const wchar_t* key) const {
    com::Variant value;
    com::Variant text;
    if (FAILED(Parameter(key, value)) || FAILED(text.ChangeToString(value))) return {};
    // A value the code page cannot carry exactly is no value, never its look-alike.
    return win::ToMultiByteExact(com::View(text.bstrVal)).value_or(std::string());
}

uint16_t CardReaderBase::UnitIdParameter() const {
    com::Variant unitId;
    return SUCCEEDED(Parameter(L"UnitID", unitId)) ? UnitAddressFrom(unitId) : 1;
}

void CardReaderBase::TraceLine(std::wstring_view text) const {
    if (!trace_) return;
    com::Bstr line(text);
    trace_->Write(line.Get());
}

HRESULT CardReaderBase::OpenPort() {
    if (openCount_ != 0) {
        ++openCount_;
        return S_OK;
    }
    // Only a text names the port: without one the Serial would open whatever port it
    // last had (COM1 at first), a device nobody asked for.
    com::Variant port;
    com::Bstr portName;
    if (FAILED(Parameter(L"Port", port)) || !TextOf(port, portName) || portName.IsEmpty())
        return Fail(L"The reader parameter Port names no serial port", E_INVALIDARG);
    HRESULT hr = port_->put_PortName(portName.Get());
    if (FAILED(hr)) return hr;
    com::Variant settings;
    com::Bstr settingsText;
    if (SUCCEEDED(Parameter(L"PortSettings", settings)) && TextOf(settings, settingsText))
        port_->put_Settings(settingsText.Get());  // refused settings leave the previous ones in force
    hr = port_->put_PortOpen(VARIANT_TRUE);
    if (SUCCEEDED(hr)) openCount_ = 1;
    return hr;
}

HRESULT CardReaderBase::ClosePort() {
    if (openCount_ == 0) return S_OK;
    if (--openCount_ > 0) return S_OK;
    const HRESULT hr = port_->put_PortOpen(VARIANT_FALSE);
    if (FAILED(hr)) ++openCount_;
    return hr;
}

void CardReaderBase::DiscardWaitingBytes() {
    com::ComPtr<ISerialLine> line;
    if (FAILED(port_->QueryInterface(IID_ISerialLine, line.PutVoid()))) return;
    LONG discarded = 0;
    line->DiscardWaiting(&discarded);
}

HRESULT CardReaderBase::WriteFrameBytes(const uint8_t* bytes, size_t length) {
    if (length > FrameBuffer::kCapacity) return Fail(L"The frame is longer than 255 bytes", E_INVALIDARG);
    const std::wstring text =
        win::ToWide(std::string_view(reinterpret_cast<const char*>(bytes), length));
    if (text.empty()) return com::LastErrorResult();
    com::Bstr data(text);
    // Whatever a reader sent before this frame (the tail of a reply that paused longer
    // than a read waits) answers an earlier frame: read behind this one, its bytes would
    // sit where this reply's status and balance are looked for.
    DiscardWaitingBytes();
    return port_->Write(data.Get());
}

HRESULT CardReaderBase::ReadFrameReply(LONG maxLength) {
    reply_.Clear();
    if (maxLength < 0 || maxLength > kMaxReplyLength)
        return Fail(L"A reply is at most 1,000 bytes", E_INVALIDARG);
    com::Bstr data;
    const HRESULT hr = port_->Read(maxLength, data.Put());
    if (FAILED(hr)) return hr;
    // Each character stands for the byte it was read as; one that maps back to no byte
    // is refused rather than read as another byte.
    const std::optional<std::string> bytes = win::ToMultiByteExact(data.View());
    if (!bytes) return Fail(L"The reply holds a character that the system code page cannot represent", E_FAIL);
    reply_.Store(*bytes);
    return hr;
}

HRESULT CardReaderBase::ExchangeFrame(const FrameBuffer& frame, LONG maxLength, bool* written) {
    if (written) *written = false;
    reply_.Clear();
    if (frame.Overflowed()) return Fail(L"The frame is longer than 255 bytes", E_INVALIDARG);
    HRESULT hr = OpenPort();
    if (FAILED(hr)) return hr;
    hr = WriteFrameBytes(frame.Data(), frame.Length());
    if (SUCCEEDED(hr)) {
        if (written) *written = true;
        hr = ReadFrameReply(maxLength);
    }
    ClosePort();
    return hr;
}

bool CardReaderBase::QuietLine(LONG gapMs) {
    com::ComPtr<ISerialLine> line;
    if (!port_ || FAILED(port_->QueryInterface(IID_ISerialLine, line.PutVoid()))) return false;
    LONG discarded = 0;
    return line->DiscardUntilQuiet(gapMs, &discarded) == S_OK;
}

bool CardReaderBase::DrainLine(LONG gapMs) {
    com::ComPtr<ISerialLine> line;
    if (!port_ || FAILED(port_->QueryInterface(IID_ISerialLine, line.PutVoid()))) return true;
    LONG discarded = 0;
    // Nothing waits on a closed port: the frame's write reports it.
    if (FAILED(line->DiscardWaiting(&discarded))) return true;
    return discarded == 0 || line->DiscardUntilQuiet(gapMs, &discarded) == S_OK;
}

HRESULT CardReaderBase::SendMoneyFrame(const MoneyRequest& request, const FrameBuffer& frame, LONG maxLength,
                                       const std::function<MoneyReply()>& judge,
                                       const std::function<std::optional<int64_t>()>& readBalance,
                                       MoneyResult& result) {
    result = {};
    OpenPort();  // one open for the frame and the balance that may settle it
    HRESULT hr = S_OK;
    // A line that does not fall quiet would answer the frame with bytes sent before it:
    // the frame is not sent.
    if (!request.lineMayCarryRest || QuietLine()) {
        hr = ExchangeFrame(frame, maxLength, &result.sent);
        if (request.pauseAfterFrameMs) Sleep(request.pauseAfterFrameMs);
        if (result.sent) {
            switch (judge()) {
            case MoneyReply::Taken: result.taken = true; hr = S_OK; break;
            case MoneyReply::Refused: hr = S_OK; break;
            case MoneyReply::Unclear: hr = SettleByBalance(request, readBalance, result.taken); break;
            }
        }
    }
    ClosePort();
    return hr;
}

HRESULT CardReaderBase::SettleByBalance(const MoneyRequest& request,
                                        const std::function<std::optional<int64_t>()>& readBalance, bool& taken) {
    taken = false;
    // The reply may still be on its way: read behind the balance request, it would stand
    // where the balance is looked for.
    const std::optional<int64_t> after = QuietLine() ? readBalance() : std::nullopt;
    const bool debit = request.kind == MoneyFrame::Debit;
    Settlement settled = SettledBy(request.before, debit ? -request.asked : request.asked, after);
    // A frame that asks for no change (a balance written back as it was read) cannot be
    // told taken or not, but a balance still the one read is what it asked for.
    if (request.asked == 0 && request.before && after == request.before) settled = Settlement::Done;
    switch (settled) {
    case Settlement::Done: taken = true; return S_OK;
    case Settlement::NotDone: return S_OK;
    case Settlement::Unknown: break;
    }
    return UnknownOutcome(request.kind);
}

HRESULT CardReaderBase::UnknownOutcome(MoneyFrame kind) const {
    return Fail(kind == MoneyFrame::Debit ? L"The debit's outcome is unknown: read Value before debiting again."
                                          : L"The credit's outcome is unknown: read Value before crediting again.",
                E_FAIL);
}

std::optional<uint8_t> CardReaderBase::ExchangeForStatus(const FrameBuffer& frame, LONG maxLength, size_t statusAt) {
    ExchangeFrame(frame, maxLength);
    return reply_.Byte(statusAt);
}

}  // namespace kxcard
