// What every card-reader driver stands on: its own Serial for the port, a Dictionary of
// reader parameters and a Trace for log lines, all three created through COM; the
// counted port open and close, and the exchange of one frame for one reply.
#pragma once

#include "FrameBuffer.h"
#include "ReplyBuffer.h"

#include "Kestrine.h"
#include "kxComm.h"

#include <com/ComPtr.h>
#include <com/Variant.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kxcard {

// The largest reply a driver asks for.
constexpr LONG kMaxReplyLength = 1000;

class CardReaderBase {
protected:
    CardReaderBase() = default;
    virtual ~CardReaderBase() = default;
    CardReaderBase(const CardReaderBase&) = delete;
    CardReaderBase& operator=(const CardReaderBase&) = delete;

    // The parameters are required; so is the port for a driver that uses one. Without
    // the trace the driver works and writes no lines.
    HRESULT CreateSupportObjects(bool usesPort);
    // The trace, the port and the parameters, in that order; releasing the port closes
    // the device if it is still open.
    void ReleaseSupportObjects();

    // Nested opens share one open of the device; the last close closes it.
    HRESULT OpenPort();
    HRESULT ClosePort();
    // Drops the bytes already waiting on the line, then writes the frame: a reply read
    // after it holds only what arrived after the frame went out.
    HRESULT WriteFrameBytes(const uint8_t* bytes, size_t length);
    HRESULT ReadFrameReply(LONG maxLength);
    // One request and its reply; the reply is whatever arrived within the port's
    // time-outs (short or empty is no error). A failed exchange leaves no reply.
    HRESULT ExchangeFrame(const FrameBuffer& frame, LONG maxLength);
    const ReplyBuffer& Reply() const { return reply_; }
    // An exchange whose answer is the reply's status byte at `statusAt`: none when the
    // exchange failed or the reply stops before it.
    std::optional<uint8_t> ExchangeForStatus(const FrameBuffer& frame, LONG maxLength, size_t statusAt);

    // A reader parameter; Empty when it was never put.
    HRESULT Parameter(const wchar_t* key, com::Variant& value) const;
    // A parameter's value as a finite number above 0; none for anything else.
    static std::optional<double> PositiveNumber(const VARIANT& value);
    // The parameter `key` as a finite number above 0; none when it is missing or no such number.
    std::optional<double> PositiveNumberParameter(const wchar_t* key) const;
    // The parameter `key` converted to text (ANSI); empty when it is missing or has no text form.
    std::string TextParameter(const wchar_t* key) const;
    // The unit address that the parameter UnitID names (1 when it names none).
    uint16_t UnitIdParameter() const;
    void TraceLine(std::wstring_view text) const;

    // Error info of the driver class.
    virtual HRESULT Fail(const wchar_t* description, HRESULT hr) const = 0;

    com::ComPtr<IDictionary> parameters_;

private:
    void DiscardWaitingBytes();

    com::ComPtr<ISerial> port_;
    LONG openCount_ = 0;
    com::ComPtr<ITrace> trace_;
    ReplyBuffer reply_;
};

}  // namespace kxcard
