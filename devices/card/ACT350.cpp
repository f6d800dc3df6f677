#include "ACT350.h"

#include "AddressedFrame.h"
#include "Money.h"

#include <com/Bstr.h>

#include <string>

namespace kxcard {
namespace {

// Commands and the reply length each one reads.
constexpr uint8_t kStatus = 0x01;
constexpr uint8_t kReadValue = 0x21;
constexpr uint8_t kWriteValue = 0x22;
constexpr uint8_t kEject = 0x20;
constexpr uint8_t kCommit = 0x23;
constexpr LONG kShortReply = 64;
constexpr LONG kValueReply = 120;

// Reply fields.
constexpr size_t kStatusAt = 3;
constexpr size_t kValueAt = 8;  // 24 bits, offsets 8 to 10
constexpr size_t kValueEnd = kValueAt + 2;
constexpr uint8_t kCardIn = 0x20;
constexpr uint8_t kCardReady = 0x08;
// The status of a value read tells the card mode.
constexpr uint8_t kMoneyCard = 0x00;
constexpr uint8_t kUnitCard = 0x01;

constexpr DWORD kRetryPauseMs = 500;
constexpr DWORD kAfterWriteMs = 1000;

std::wstring AmountText(double amount) {
    com::Variant number;
    number.vt = VT_R8;
    number.dblVal = amount;
    com::Variant text;
    return SUCCEEDED(text.ChangeToString(number)) ? std::wstring(com::View(text.bstrVal)) : std::wstring();
}

bool WriteAccepted(uint8_t status) { return status == 0x16 || status == 0x00; }

}  // namespace

void ACT350::ReadUnits() {
    units_ = 0.1;
    com::Variant units;
    if (FAILED(Parameter(L"Units", units))) return;
    units_ = PositiveNumber(units).value_or(units_);
    com::Variant text;
    TraceLine(L"Units: " + std::wstring(SUCCEEDED(text.ChangeToString(units)) ? com::View(text.bstrVal) : L""));
}

bool ACT350::CardReady() {
    unit_ = UnitIdParameter();
    OpenPort();
    const auto status = ExchangeForStatus(AddressedFrame(unit_, {kStatus}), kShortReply, kStatusAt);
    ClosePort();
    return status && (*status & (kCardIn | kCardReady)) == (kCardIn | kCardReady);
}

STDMETHODIMP ACT350::get_IsReady(VARIANT_BOOL* ready) {
    if (!ready) return E_POINTER;
    *ready = AsVariantBool(CardReady());
    return S_OK;
}

STDMETHODIMP ACT350::get_HasValue(VARIANT_BOOL* hasValue) {
    if (!hasValue) return E_POINTER;
    *hasValue = VARIANT_FALSE;
    unit_ = UnitIdParameter();
    OpenPort();
    const auto status = ExchangeForStatus(AddressedFrame(unit_, {kStatus}), kShortReply, kStatusAt);
    if (status && (*status & kCardIn)) *hasValue = AsVariantBool(ReadValue() > 0.01);
    ClosePort();
    return S_OK;
}

std::optional<uint32_t> ACT350::ReadCount() {
    if (!CardReady()) return std::nullopt;
    unit_ = UnitIdParameter();
    ReadUnits();
    OpenPort();
    const FrameBuffer frame = AddressedFrame(unit_, {kReadValue});
    std::optional<uint32_t> count;
    for (int attempt = 0; attempt < 2 && !count; ++attempt) {
        const auto status = ExchangeForStatus(frame, kValueReply, kStatusAt);
        const auto field = Reply().Be24(kValueAt);
        if (status && field && (*status == kMoneyCard || *status == kUnitCard)) {
            cardMode_ = *status;
            count = field;
        } else {
            Sleep(kRetryPauseMs);
        }
    }
    ClosePort();
    return count;
}

double ACT350::Worth(uint32_t count) const {
    return cardMode_ == kMoneyCard ? CentsToAmount(count / 10) : DecimalProduct(count, units_);
}

double ACT350::Charged(int64_t count) const {
    return cardMode_ == kMoneyCard ? static_cast<double>(count) / 1000.0
                                   : CentsToAmount(count * AmountToCents(units_));
}

double ACT350::ReadValue() {
    const auto count = ReadCount();
    return count ? Worth(*count) : 0;
}

STDMETHODIMP ACT350::get_Value(double* value) {
    if (!value) return E_POINTER;
    *value = ReadValue();
    return S_OK;
}

bool ACT350::WriteField(uint32_t count, int64_t charge, uint32_t& field) const {
    int64_t written = 0;
    if (cardMode_ == kUnitCard) {
        // A unit worth less than half a cent buys no whole cent: no count can be formed.
        const int64_t unitCents = AmountToCents(units_);
        if (unitCents < 1) return false;
        written = (AmountToCents(Worth(count)) - charge) / unitCents;
    } else {
        // The card's own count less the thousandths asked: the odd thousandths that Value
        // does not show stay on the card, and the card pays exactly the cents asked.
        written = static_cast<int64_t>(count) - charge * 10;
    }
    if (written < 0 || written > kLargestField) return false;
    field = static_cast<uint32_t>(written);
    return true;
}

MoneyReply ACT350::WriteReply() const {
    if (!IsWholeAddressedReply(Reply().All(), unit_, kStatusAt)) return MoneyReply::Unclear;
    return WriteAccepted(*Reply().Byte(kStatusAt)) ? MoneyReply::Taken : MoneyReply::Refused;
}

std::optional<int64_t> ACT350::CountAfterWrite() {
    ExchangeFrame(AddressedFrame(unit_, {kReadValue}), kValueReply);
    // Another mode is another card, or the card misread: its count tells nothing.
    if (!IsWholeAddressedReply(Reply().All(), unit_, kValueEnd) || Reply().Byte(kStatusAt) != cardMode_)
        return std::nullopt;
    return Reply().Be24(kValueAt);
}

STDMETHODIMP ACT350::Debit(double amount, double* debited) {
    if (!debited) return E_POINTER;
    *debited = 0;
    const auto charge = ChargeCents(amount);
    if (!charge) return S_OK;
    OpenPort();
    const auto count = ReadCount();
    const double balance = count ? Worth(*count) : 0;
    TraceLine(AmountText(balance));
    // The new balance is worked out from this count: one from a reply whose check bytes
    // are wrong (a byte damaged on the line) would write a wrong balance to the card.
    const bool wholeRead = count && IsWholeAddressedReply(Reply().All(), unit_, kValueEnd);
    uint32_t field = 0;
    // A count that does not go down (a unit worth a fraction of a cent can round the new
    // one up) would charge the card nothing, or credit it.
    if (!wholeRead || balance < amount || !WriteField(*count, *charge, field) || field >= *count) {
        ClosePort();
        return S_OK;
    }
    MoneyRequest request;
    request.asked = *count - field;
    request.before = *count;
    request.pauseAfterFrameMs = kAfterWriteMs;
    const FrameBuffer write = AddressedFrame(
        unit_, {kWriteValue, 0, 0, 0, 0, 0, static_cast<uint8_t>(field >> 16), static_cast<uint8_t>(field >> 8),
                static_cast<uint8_t>(field), 0x01});
    MoneyResult result;
    HRESULT hr = SendMoneyFrame(
        request, write, kValueReply, [this] { return WriteReply(); }, [this] { return CountAfterWrite(); }, result);
    if (result.taken) *debited = Charged(request.asked);
    // A write that could not go out moved nothing: 0, as for a reader that does not answer.
    if (!result.sent) hr = S_OK;
    ClosePort();
    return hr;
}

STDMETHODIMP ACT350::Eject() {
    unit_ = UnitIdParameter();
    OpenPort();
    ExchangeFrame(AddressedFrame(unit_, {kEject}), kShortReply);
    ClosePort();
    return S_OK;
}

STDMETHODIMP ACT350::EndTran(LONG data) {
    if (data != 1) return S_OK;
    // The address of this object's last exchange: the commit belongs to its debit.
    OpenPort();
    const auto status = ExchangeForStatus(AddressedFrame(unit_, {kCommit}), kShortReply, kStatusAt);
    ClosePort();
    if (status && (*status == 0x17 || *status == 0x01))
        return Fail(L"Failed to write value to the card!", E_ACCESSDENIED);
    return S_OK;
}

}  // namespace kxcard
