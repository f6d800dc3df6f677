#include "ACT350.h"

#include "AddressedFrame.h"
#include "Money.h"

#include <com/Bstr.h>

#include <cmath>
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
constexpr uint8_t kCardIn = 0x20;
constexpr uint8_t kCardReady = 0x08;

constexpr DWORD kRetryPauseMs = 500;
constexpr DWORD kAfterWriteMs = 1000;

std::wstring AmountText(double amount) {
    com::Variant number;
    number.vt = VT_R8;
    number.dblVal = amount;
    com::Variant text;
    return SUCCEEDED(text.ChangeToString(number)) ? std::wstring(com::View(text.bstrVal)) : std::wstring();
}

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

double ACT350::ReadValue() {
    if (!CardReady()) return 0;
    unit_ = UnitIdParameter();
    ReadUnits();
    OpenPort();
    const FrameBuffer frame = AddressedFrame(unit_, {kReadValue});
    double value = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto status = ExchangeForStatus(frame, kValueReply, kStatusAt);
        const auto field = Reply().Be24(kValueAt);
        if (status && field && (*status == 0x00 || *status == 0x01)) {
            cardMode_ = *status;
            value = cardMode_ == 0 ? CentsToAmount(*field / 10) : *field * units_;
            break;
        }
        Sleep(kRetryPauseMs);
    }
    ClosePort();
    return value;
}

STDMETHODIMP ACT350::get_Value(double* value) {
    if (!value) return E_POINTER;
    *value = ReadValue();
    return S_OK;
}

bool ACT350::WriteField(int64_t newBalanceCents, uint32_t& field) const {
    int64_t written = 0;
    if (cardMode_ == 1) {
        // A unit worth less than half a cent buys no whole cent: no count can be formed.
        const int64_t unitCents = AmountToCents(units_);
        if (unitCents < 1) return false;
        written = newBalanceCents / unitCents;
    } else {
        written = newBalanceCents * 10;
    }
    if (written < 0 || written > kLargestField) return false;
    field = static_cast<uint32_t>(written);
    return true;
}

STDMETHODIMP ACT350::Debit(double amount, double* debited) {
    if (!debited) return E_POINTER;
    *debited = 0;
    const auto charge = ChargeCents(amount);
    if (!charge) return S_OK;
    OpenPort();
    const double balance = ReadValue();
    TraceLine(AmountText(balance));
    uint32_t field = 0;
    if (balance < amount || !WriteField(AmountToCents(balance) - *charge, field)) {
        ClosePort();
        return S_OK;
    }
    const auto status = ExchangeForStatus(
        AddressedFrame(unit_, {kWriteValue, 0, 0, 0, 0, 0, static_cast<uint8_t>(field >> 16),
                               static_cast<uint8_t>(field >> 8), static_cast<uint8_t>(field), 0x01}),
        kValueReply, kStatusAt);
    if (status && (*status == 0x16 || *status == 0x00)) *debited = amount;
    Sleep(kAfterWriteMs);
    ClosePort();
    return S_OK;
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
