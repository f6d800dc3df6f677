#include "ZEL1.h"

#include "AddressedFrame.h"
#include "Money.h"

namespace kxcard {
namespace {

constexpr LONG kReplyLength = 64;
constexpr size_t kCommandAt = 3;  // a reply echoes the second byte of its command
constexpr size_t kStatusAt = 4;
constexpr size_t kBalanceAt = 9;  // 24 bits, offsets 9 to 11
constexpr size_t kBalanceEnd = kBalanceAt + 2;
constexpr uint8_t kReadCommand = 0x21;
constexpr uint8_t kWriteCommand = 0x22;
constexpr uint8_t kBusy = 0x01;
constexpr uint8_t kDone = 0x04;
constexpr uint8_t kSelected = 0x16;
constexpr uint8_t kRefused = 0x17;

constexpr int kDonePolls = 20;
constexpr DWORD kPollPauseMs = 200;

constexpr const wchar_t* kNotWritten = L"Failed to write value to the card!";

FrameBuffer Command(uint16_t unit, uint8_t first, uint8_t second) { return AddressedFrame(unit, {first, second}); }
FrameBuffer Read(uint16_t unit) { return Command(unit, 0x01, kReadCommand); }

}  // namespace

STDMETHODIMP ZEL1::get_IsReady(VARIANT_BOOL* ready) {
    if (!ready) return E_POINTER;
    unit_ = UnitIdParameter();
    OpenPort();
    const auto status = ExchangeForStatus(Command(unit_, 0x01, 0x01), kReplyLength, kStatusAt);
    *ready = AsVariantBool(status && !(*status & kBusy));
    ClosePort();
    return S_OK;
}

STDMETHODIMP ZEL1::get_HasValue(VARIANT_BOOL* hasValue) {
    if (!hasValue) return E_POINTER;
    unit_ = UnitIdParameter();
    OpenPort();
    *hasValue = AsVariantBool(ReadValue() > 0.01);
    ClosePort();
    return S_OK;
}

double ZEL1::ReadValue() {
    if (pending_) return balance_;
    unit_ = UnitIdParameter();
    OpenPort();
    if (!selected_) {
        const auto status = ExchangeForStatus(Command(unit_, 0x01, 0x20), kReplyLength, kStatusAt);
        selected_ = status && *status == kSelected;
    }
    double value = 0;
    if (selected_) {
        const auto status = ExchangeForStatus(Read(unit_), kReplyLength, kStatusAt);
        const auto cents = Reply().Be24(kBalanceAt);
        // Only a read of this card gives a balance; anything else leaves none to write back.
        balanceRead_ = status && cents && *status != kRefused;
        if (balanceRead_) {
            if (*status == 0x00) cardType_ = true;
            if (*status == 0x01 || *status == 0x02) cardType_ = false;
            readCents_ = *cents;
            readWhole_ = WholeReplyTo(kReadCommand, kBalanceEnd);
            balance_ = CentsToAmount(*cents);
            value = balance_;
        }
    }
    ClosePort();
    return value;
}

STDMETHODIMP ZEL1::get_Value(double* value) {
    if (!value) return E_POINTER;
    *value = ReadValue();
    return S_OK;
}

STDMETHODIMP ZEL1::Debit(double amount, double* debited) {
    if (!debited) return E_POINTER;
    *debited = 0;
    const auto charge = ChargeCents(amount);
    if (!charge) return S_OK;
    const double balance = ReadValue();
    // The new balance goes to the card: it is worked out only from a whole read (a byte
    // damaged on the line would make it wrong).
    if (AmountToCents(balance) < *charge || !selected_ || !balanceRead_ || !readWhole_) return S_OK;
    balance_ = CentsToAmount(AmountToCents(balance) - *charge);
    pending_ = true;
    *debited = CentsToAmount(*charge);  // what the card is charged, whole cents
    return S_OK;
}

void ZEL1::WaitUntilDone() {
    for (int poll = 0; poll < kDonePolls; ++poll) {
        const auto status = ExchangeForStatus(Command(unit_, 0x01, 0x01), kReplyLength, kStatusAt);
        if (status && !(*status & kBusy) && (cardType_ || (*status & kDone))) return;
        Sleep(kPollPauseMs);
    }
}

bool ZEL1::WholeReplyTo(uint8_t command, size_t lastField) const {
    return IsWholeAddressedReply(Reply().All(), unit_, lastField) && Reply().Byte(kCommandAt) == command;
}

MoneyReply ZEL1::WriteReply() const {
    // A reply to another command (a late status reply) tells nothing about the write.
    if (!WholeReplyTo(kWriteCommand, kStatusAt)) return MoneyReply::Unclear;
    return Reply().Byte(kStatusAt) == kRefused ? MoneyReply::Refused : MoneyReply::Taken;
}

std::optional<int64_t> ZEL1::CardCents() {
    ExchangeFrame(Read(unit_), kReplyLength);
    if (!WholeReplyTo(kReadCommand, kBalanceEnd) || Reply().Byte(kStatusAt) == kRefused) return std::nullopt;
    return Reply().Be24(kBalanceAt);
}

HRESULT ZEL1::WriteBalance(int64_t cents) {
    const auto field = static_cast<uint32_t>(cents);
    const FrameBuffer write = AddressedFrame(
        unit_, {0x04, kWriteCommand, static_cast<uint8_t>(field >> 16), static_cast<uint8_t>(field >> 8),
                static_cast<uint8_t>(field)});
    MoneyRequest request;
    request.asked = readCents_ - cents;  // 0 when the balance goes back as it was read
    request.before = readCents_;
    // The write follows the whole read of this card (see EndTran): nothing else is on the line.
    request.lineMayCarryRest = !WholeReplyTo(kReadCommand, kBalanceEnd);
    MoneyResult result;
    const HRESULT hr = SendMoneyFrame(
        request, write, kReplyLength, [this] { return WriteReply(); }, [this] { return CardCents(); }, result);
    if (result.taken) {
        WaitUntilDone();
        return S_OK;
    }
    if (!result.sent) return Fail(kNotWritten, FAILED(hr) ? hr : E_ACCESSDENIED);  // the port failed, or the line never fell quiet
    if (FAILED(hr)) return hr;  // what the card did is unknown
    return Fail(kNotWritten, E_ACCESSDENIED);
}

STDMETHODIMP ZEL1::EndTran(LONG data) {
    if (data != 1 || !selected_) return S_OK;
    unit_ = UnitIdParameter();
    const HRESULT opened = OpenPort();
    // A balance goes to the card only when it is this card's: read from it in a whole
    // reply, or debited from what was so read. Nothing is written otherwise (never another
    // card's balance, nor one a damaged byte changed).
    HRESULT hr = S_OK;
    const int64_t cents = AmountToCents(balance_);
    if ((pending_ || balanceRead_) && readWhole_ && cents >= 0 && cents <= kLargestField) {
        // The card may have been swapped since it was read: it is read again now, and
        // written only while it still holds what the balance was worked out from. A
        // reply that was not whole may still be arriving: the line is drained first.
        if (FAILED(opened)) {
            hr = Fail(kNotWritten, opened);
        } else {
            if (!IsWholeAddressedReply(Reply().All(), unit_, kStatusAt)) QuietLine();
            const auto now = CardCents();
            hr = now && *now == readCents_ ? WriteBalance(cents) : Fail(kNotWritten, E_ACCESSDENIED);
        }
    }
    // The cycle ends whatever the write gave: a next Value reads the card again.
    selected_ = false;
    pending_ = false;
    balanceRead_ = false;
    ClosePort();
    return hr;
}

}  // namespace kxcard
