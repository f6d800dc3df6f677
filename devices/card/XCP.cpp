#include "XCP.h"

#include "Money.h"
#include "XorFrames.h"

#include <cstdio>

namespace kxcard {
namespace {

constexpr uint8_t kStatus = 0xAF;
constexpr uint8_t kUnitValue = 0xE2;
constexpr uint8_t kCardMode = 0xAD;
constexpr uint8_t kBalance = 0x80;
constexpr uint8_t kDebit = 0x83;
constexpr uint8_t kCredit = 0x84;
constexpr uint8_t kEjectFirst = 0xA1;
constexpr uint8_t kEjectSecond = 0xAC;
constexpr uint8_t kStartFirst = 0xA2;
constexpr uint8_t kStartSecond = 0xA6;

constexpr LONG kReply = 64;
constexpr uint8_t kAck = 0x06;
constexpr size_t kAckAt = 2;
constexpr size_t kLengthAt = 3;
constexpr size_t kDataAt = 4;
constexpr size_t kLongestNumber = 7;

}  // namespace

bool XCP::Request(uint8_t command, std::string_view data) {
    ExchangeFrame(XcpFrame(command, data), kReply);
    return Reply().Length() > kLengthAt && Reply().Byte(kAckAt) == kAck;
}

bool XCP::RequestField(uint8_t command) {
    return Request(command) && Reply().Length() >= kDataAt + *Reply().Byte(kLengthAt);
}

bool XCP::RequestCharge(uint8_t command, uint32_t value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(value));
    return Request(command, digits);
}

double XCP::NumberField() const {
    // The field's stated length (the whole of it has arrived), at most 7 characters.
    const size_t length = Reply().Byte(kLengthAt).value_or(0);
    return LeadingNumber(Reply().Bytes(kDataAt, length < kLongestNumber ? length : kLongestNumber));
}

std::optional<XCP::Card> XCP::ReadCard() {
    if (!RequestField(kUnitValue)) return std::nullopt;
    Card card;
    card.unitValue = NumberField() * 0.01;
    if (RequestField(kCardMode) && Reply().Byte(kLengthAt).value_or(0) > 0)
        card.mode = static_cast<char>(Reply().Byte(kDataAt).value_or(0));
    card.money = card.mode == '1' || card.mode == '2';
    return card;
}

std::optional<double> XCP::ReadBalance(const Card& card) {
    if (!RequestField(kBalance)) return std::nullopt;
    const double number = NumberField();
    return card.money ? number * 0.01 : number * card.unitValue;
}

std::optional<XCP::Charge> XCP::ChargeFor(const Card& card, int64_t cents) {
    if (card.money) return Charge{static_cast<uint32_t>(cents), cents};
    const int64_t unitCents = AmountToCents(card.unitValue);
    if (unitCents < 1) return std::nullopt;  // a reader that tells 0 units: nothing to divide by
    const int64_t units = cents / unitCents;
    if (units < 1) return std::nullopt;  // less than one unit: the card would be charged nothing
    return Charge{static_cast<uint32_t>(units), units * unitCents};
}

double XCP::Given(const Card& card, const Charge& charge, double amount) {
    return card.money ? amount : CentsToAmount(charge.cents);
}

STDMETHODIMP XCP::get_IsReady(VARIANT_BOOL* ready) {
    if (!ready) return E_POINTER;
    *ready = AsVariantBool(Request(kStatus));
    return S_OK;
}

STDMETHODIMP XCP::get_HasValue(VARIANT_BOOL* hasValue) {
    if (!hasValue) return E_POINTER;
    double value = 0;
    const HRESULT hr = get_Value(&value);
    *hasValue = AsVariantBool(SUCCEEDED(hr) && value > 0);
    return S_OK;
}

STDMETHODIMP XCP::get_Value(double* value) {
    if (!value) return E_POINTER;
    *value = 0;
    OpenPort();
    if (const auto card = ReadCard()) *value = ReadBalance(*card).value_or(0);
    ClosePort();
    return S_OK;
}

STDMETHODIMP XCP::Debit(double amount, double* debited) {
    if (!debited) return E_POINTER;
    *debited = 0;
    const auto cents = ChargeCents(amount);
    if (!cents) return S_OK;
    OpenPort();
    // Without the card's mode the debit value cannot be formed: nothing is sent.
    const auto card = ReadCard();
    if (card && card->mode != 0) {
        // Without a balance the reader decides: the debit is tried all the same.
        const double balance = ReadBalance(*card).value_or(amount);
        const auto charge = ChargeFor(*card, *cents);
        if (AmountToCents(balance) >= *cents && charge && RequestCharge(kDebit, charge->value))
            *debited = Given(*card, *charge, amount);
    }
    ClosePort();
    return S_OK;
}

STDMETHODIMP XCP::Credit(double amount, double* credited) {
    if (!credited) return E_POINTER;
    *credited = 0;
    const auto cents = ChargeCents(amount);
    if (!cents) return S_OK;
    OpenPort();
    const auto card = ReadCard();
    // A card of mode "0" takes no credit.
    if (card && card->mode != 0 && card->mode != '0') {
        const auto charge = ChargeFor(*card, *cents);
        if (charge && RequestCharge(kCredit, charge->value)) *credited = Given(*card, *charge, amount);
    }
    ClosePort();
    return S_OK;
}

STDMETHODIMP XCP::Eject() {
    OpenPort();
    Request(kEjectFirst);
    Request(kEjectSecond);
    ClosePort();
    return S_OK;
}

STDMETHODIMP XCP::StartTran(LONG data) {
    if (data != 1) return S_OK;
    OpenPort();
    Request(kStartFirst, "0");
    Request(kStartSecond, "0");
    ClosePort();
    return S_OK;
}

}  // namespace kxcard
