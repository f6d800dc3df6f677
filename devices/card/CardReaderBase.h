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
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kxcard {

// The largest reply a driver asks for.
constexpr LONG kMaxReplyLength = 1000;

// How long the line must stay without a byte before a reader that was cut off, or that
// answered late, counts as done sending. A pause of 100 ms ends a read, but a reader
// that paused longer inside a reply goes on after it: the line is given as long as the
// port gives a reply to begin.
constexpr LONG kQuietGapMs = 500;

enum class MoneyFrame { Debit, Credit };
// How a reply answered a money frame: the card took it, refused it, or the reply tells
// neither (none came, or it was cut, malformed or not one of the frame's answers).
enum class MoneyReply { Taken, Refused, Unclear };

struct MoneyRequest {
    MoneyFrame kind = MoneyFrame::Debit;
    int64_t asked = 0;                  // what the frame asks, in the card's own count
    std::optional<int64_t> before;      // the balance read before it, in the same count
    // The reply read just before was cut: its rest may still be arriving, and must not
    // be read as the money frame's reply.
    bool lineMayCarryRest = false;
    // How long the reader needs after the frame, whatever it answered, before it takes
    // the next one (the balance read that may settle it included).
    DWORD pauseAfterFrameMs = 0;
};

struct MoneyResult {
    bool sent = false;   // the frame went out
    bool taken = false;  // the card took it
};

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
    // `written` (when given) tells whether the frame went out: a failure before it (the
    // port did not open, the write failed) leaves it false.
    HRESULT ExchangeFrame(const FrameBuffer& frame, LONG maxLength, bool* written = nullptr);
    const ReplyBuffer& Reply() const { return reply_; }
    // An exchange whose answer is the reply's status byte at `statusAt`: none when the
    // exchange failed or the reply stops before it.
    std::optional<uint8_t> ExchangeForStatus(const FrameBuffer& frame, LONG maxLength, size_t statusAt);

    // Drops what arrives until no byte has come for `gapMs`; false when the line did not
    // fall quiet.
    bool QuietLine(LONG gapMs = kQuietGapMs);
    // Drops the bytes waiting on the line and, when there were any, whatever follows them
    // until no byte has come for `gapMs`: a line that carried stray bytes may carry more.
    // A line with nothing waiting costs no wait. False only when bytes kept coming.
    bool DrainLine(LONG gapMs = kQuietGapMs);
    // One money frame on a quiet line, and whether the card took it: told by its reply
    // when `judge` finds that reply clear, else settled by one balance read. `result`
    // tells whether the frame went out and whether the card took it. Returns the port's
    // failure when the frame could not go out, E_FAIL with error info when the card's
    // balance tells neither, else S_OK.
    HRESULT SendMoneyFrame(const MoneyRequest& request, const FrameBuffer& frame, LONG maxLength,
                           const std::function<MoneyReply()>& judge,
                           const std::function<std::optional<int64_t>()>& readBalance, MoneyResult& result);
    // After a money frame that no clear reply answered: once the line is quiet,
    // `readBalance` reads the card's balance once (in the request's count; none when no
    // balance came). Lowered (raised, for a credit) by exactly what the frame asked: the
    // card took it; unchanged: it did not (for a frame that asks for no change: took it);
    // anything else fails with E_FAIL.
    HRESULT SettleByBalance(const MoneyRequest& request, const std::function<std::optional<int64_t>()>& readBalance,
                            bool& taken);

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
    // E_FAIL with error info: a money frame went out and what the card did is not known.
    HRESULT UnknownOutcome(MoneyFrame kind) const;

    com::ComPtr<IDictionary> parameters_;

private:
    void DiscardWaitingBytes();

    com::ComPtr<ISerial> port_;
    LONG openCount_ = 0;
    com::ComPtr<ITrace> trace_;
    ReplyBuffer reply_;
};

}  // namespace kxcard
