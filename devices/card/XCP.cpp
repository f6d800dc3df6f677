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
constexpr uint8_t kNak = 0x15;
constexpr size_t kAckAt = 2;
constexpr size_t kLengthAt = 3;
constexpr size_t kDataAt = 4;
// The longest number field the driver holds: what a double counts exactly.
constexpr size_t kLongestNumber = 15;

}  // namespace

bool XCP::Request(uint8_t command, std::string_view data) {
    ExchangeFrame(XcpFrame(command, data), kReply);
    return Reply().Length() > kLengthAt && Reply().Byte(kAckAt) == kAck;
}

bool XCP::RequestField(uint8_t command) {
    return Request(command) && Reply().Length() >= kDataAt + *Reply().Byte(kLengthAt);
}

std::optional<double> XCP::NumberField() const {
    // The field's stated length (the whole of it has arrived).
    const size_t length = Reply().Byte(kLengthAt).value_or(0);
    if (length > kLongestNumber) return std::nullopt;
    return LeadingNumber(Reply().Bytes(kDataAt, length));
}

std::optional<int64_t> XCP::BalanceCount() const {
    if (!AnsweredWhole()) return std::nullopt;
    const std::string_view digits = Reply().Bytes(kDataAt, Reply().Byte(kLengthAt).value_or(0));
    if (digits.empty() || digits.size() > kLongestNumber) return std::nullopt;
    int64_t count = 0;
    for (char digit : digits) {
        if (digit < '0' || digit > '9') return std::nullopt;
        count = count * 10 + (digit - '0');
    }
    return count;
}

MoneyReply XCP::ChargeReply() const {
    if (!IsWholeXcpReply(Reply().All())) return MoneyReply::Unclear;
    const auto answer = Reply().Byte(kAckAt);
    if (answer == kAck) return MoneyReply::Taken;
    if (answer == kNak) return MoneyReply::Refused;
    return MoneyReply::Unclear;
}

std::optional<XCP::Card> XCP::ReadCard() {
    if (!RequestField(kUnitValue)) return std::nullopt;
    const auto unitValue = NumberField();
    if (!unitValue) return std::nullopt;
    Card card;
    card.unitValue = DecimalProduct(*unitValue, 0.01);
    if (RequestField(kCardMode) && Reply().Byte(kLengthAt).value_or(0) > 0)
        card.mode = static_cast<char>(Reply().Byte(kDataAt).value_or(0));
    card.money = card.mode == '1' || card.mode == '2';
    return card;
}

std::optional<double> XCP::ReadBalance(const Card& card) {
    if (!RequestField(kBalance)) return std::nullopt;
    const auto number = NumberField();
    if (!number) return std::nullopt;
    return DecimalProduct(*number, card.money ? 0.01 : card.unitValue);
}

std::optional<XCP::Charge> XCP::ChargeFor(const Card& card, int64_t cents) {
    if (card.money) return Charge{static_cast<uint32_t>(cents), cents};
    const int64_t unitCents = AmountToCents(card.unitValue);
    if (unitCents < 1) return std::nullopt;  // a reader that tells 0 units: nothing to divide by
    const int64_t units = cents / unitCents;
    if (units < 1) return std::nullopt;  // less than one unit: the card would be charged nothing
    return Charge{static_cast<uint32_t>(units), units * unitCents};
}

bool XCP::AnsweredWhole() const { return IsWholeXcpReply(Reply().All()) && Reply().Byte(kAckAt) == kAck; }

HRESULT XCP::MoveMoney(MoneyFrame kind, const Charge& charge, double* given) {
    // A reply carries no command: an ACK answers the money frame only when nothing else
    // can be on the line. After a balance request that got no whole, accepted reply (none,
    // cut or refused), its reply may still come: the line is drained and the balance asked
    // again, so the frame goes out behind a reply that answered its own request.
    OpenPort();
    bool lineClear = AnsweredWhole();
    if (!lineClear) {
        if (!QuietLine()) {  // a line that does not fall quiet gets no money frame
            ClosePort();
            return S_OK;
        }
        Request(kBalance);
        lineClear = AnsweredWhole();
    }
    MoneyRequest request;
    request.kind = kind;
    request.asked = charge.value;
    request.before = BalanceCount();
    if (kind == MoneyFrame::Debit && request.before && *request.before < static_cast<int64_t>(charge.value)) {
        ClosePort();
        return S_OK;  // the balance asked again does not cover the debit
    }
    request.lineMayCarryRest = !lineClear;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(charge.value));
    MoneyResult result;
    const HRESULT hr = SendMoneyFrame(
        request, XcpFrame(kind == MoneyFrame::Debit ? kDebit : kCredit, digits), kReply,
        [this, lineClear] {
            // Behind an exchange that was not answered whole an ACK may be that reply's:
            // only the card's balance tells whether the frame was taken.
            const MoneyReply reply = ChargeReply();
            return reply == MoneyReply::Taken && !lineClear ? MoneyReply::Unclear : reply;
        },
        [this] {
            Request(kBalance);
            return BalanceCount();
        },
        result);
    ClosePort();
    if (result.taken) *given = CentsToAmount(charge.cents);
    // A frame that could not go out moved nothing, and Debit and Credit answer 0 as for
    // any reader that does not answer.
    return result.sent ? hr : S_OK;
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
    HRESULT hr = S_OK;
    OpenPort();
    // Without the card's mode the debit value cannot be formed: nothing is sent.
    const auto card = ReadCard();
    if (card && card->mode != 0) {
        // Without a balance the reader decides: the debit is tried all the same.
        const double balance = ReadBalance(*card).value_or(amount);
        const auto charge = ChargeFor(*card, *cents);
        if (AmountToCents(balance) >= *cents && charge) hr = MoveMoney(MoneyFrame::Debit, *charge, debited);
    }
    ClosePort();
    return hr;
}

STDMETHODIMP XCP::Credit(double amount, double* credited) {
    if (!credited) return E_POINTER;
    *credited = 0;
    const auto cents = ChargeCents(amount);
    if (!cents) return S_OK;
    HRESULT hr = S_OK;
    OpenPort();
    const auto card = ReadCard();
    // A card of mode "0" takes no credit.
    if (card && card->mode != 0 && card->mode != '0') {
        const auto charge = ChargeFor(*card, *cents);
        if (charge) {
            // The balance before the credit tells, should its reply not, whether it was made.
            RequestField(kBalance);
            hr = MoveMoney(MoneyFrame::Credit, *charge, credited);
        }
    }
    ClosePort();
    return hr;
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
