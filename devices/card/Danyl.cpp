#include "Danyl.h"

#include "Money.h"
#include "XorFrames.h"

namespace kxcard {
namespace {

constexpr uint8_t kAck = 0x06;
constexpr uint8_t kHasValue = 0x0C;

constexpr LONG kStatusReply = 500;
constexpr LONG kBalanceReply = 1000;
constexpr LONG kEjectReply = 250;
constexpr LONG kSpentEjectReply = 1;
constexpr LONG kSecondUpdateReply = 500;
constexpr size_t kBalanceDigits = 5;

}  // namespace

void Danyl::HoldPort() {
    if (portHeld_) return;
    // Held only once the device is open: after a failed open the next call tries again.
    portHeld_ = SUCCEEDED(OpenPort());
}

void Danyl::Stop() {
    if (hasValue_) Eject();
    if (portHeld_) {
        ClosePort();
        portHeld_ = false;
    }
}

HRESULT Danyl::Acknowledge() {
    FrameBuffer ack;
    ack.Append(kAck);
    return ExchangeFrame(ack, 0);
}

HRESULT Danyl::EjectSpentCard() { return ExchangeFrame(DanylFrame('E'), kSpentEjectReply); }

size_t Danyl::LetterAt() const { return Reply().Byte(0) == kAck ? 2 : 1; }

bool Danyl::Answered(char letter) const { return Reply().Byte(LetterAt()) == static_cast<uint8_t>(letter); }

bool Danyl::NoCard() const { return Answered('*'); }

bool Danyl::CardHasValue() {
    if (!hasValue_) {
        VARIANT_BOOL ready = VARIANT_FALSE;
        get_IsReady(&ready);
    }
    return hasValue_;
}

STDMETHODIMP Danyl::get_IsReady(VARIANT_BOOL* ready) {
    if (!ready) return E_POINTER;
    *ready = VARIANT_FALSE;
    if (valueRead_) {
        *ready = VARIANT_TRUE;
        return S_OK;
    }
    HoldPort();
    hasValue_ = false;
    ExchangeFrame(DanylFrame('Q'), kStatusReply);
    if (Reply().Length() == 0) return S_OK;
    if (NoCard()) {
        Acknowledge();
        return S_OK;
    }
    if (Answered('Q')) hasValue_ = Reply().Byte(LetterAt() + 1) == kHasValue;
    Acknowledge();
    *ready = VARIANT_TRUE;
    return S_OK;
}

STDMETHODIMP Danyl::get_HasValue(VARIANT_BOOL* hasValue) {
    if (!hasValue) return E_POINTER;
    *hasValue = VARIANT_FALSE;
    if (!CardHasValue()) return S_OK;
    double value = 0;
    const HRESULT hr = get_Value(&value);
    // A spent card was given back while its balance was read: it has no value.
    *hasValue = AsVariantBool(value > 0 && hasValue_);
    return hr;
}

STDMETHODIMP Danyl::get_Value(double* value) {
    if (!value) return E_POINTER;
    *value = 0;
    if (!CardHasValue()) return S_OK;
    if (valueRead_) {
        *value = balance_;
        return S_OK;
    }
    HRESULT hr = ExchangeFrame(DanylFrame('R'), kBalanceReply);
    if (Reply().Length() == 0) return hr;
    if (NoCard()) return Acknowledge();
    if (const auto cents = BalanceCents()) {
        balance_ = CentsToAmount(*cents);
        *value = balance_;
        valueWhole_ = WholeBalanceReply();
        hr = Acknowledge();
        // A reply whose XOR is wrong is not kept for the card: the next call reads again.
        valueRead_ = valueWhole_;
        if (balance_ <= 0.01) {  // a spent card goes back
            hr = EjectSpentCard();
            balance_ = 0;
            valueRead_ = false;
            hasValue_ = false;
        }
    }
    return hr;
}

STDMETHODIMP Danyl::Debit(double amount, double* debited) {
    if (!debited) return E_POINTER;
    *debited = 0;
    const auto charge = ChargeCents(amount);
    if (!charge) return S_OK;
    // The card is rewritten with a balance worked out from the card in the reader now,
    // read in this call: one kept from an earlier read may be another card's, taken out
    // since and swapped for this one.
    valueRead_ = false;
    valueWhole_ = false;
    double balance = 0;
    const HRESULT hr = get_Value(&balance);
    if (FAILED(hr)) return hr;
    // Never from a reply whose check byte is wrong (a byte damaged on the line), nor from
    // a spent card, which the read gave back.
    if (!valueWhole_ || !valueRead_) return S_OK;
    const int64_t balanceCents = AmountToCents(balance);
    if (balanceCents < *charge) return S_OK;
    // The new balance in the 5-digit field; one the field cannot hold is not written.
    const auto field = FormatAmount5(CentsToAmount(balanceCents - *charge));
    if (!field) return S_OK;
    ExchangeFrame(DanylFrame('U', *field), kBalanceReply);
    if (NoCard()) {
        Acknowledge();
        EjectSpentCard();
        // The card read is gone: its balance must not be written to the next one.
        valueRead_ = false;
        hasValue_ = false;
        balance_ = 0;
        return S_OK;
    }
    bool updated = Answered('U');
    if (!updated && Reply().Length() == 1 && Reply().Byte(0) == kAck) {
        // The reader acknowledged first; its answer follows.
        ReadFrameReply(kSecondUpdateReply);
        updated = Reply().Byte(1) == static_cast<uint8_t>('U');
    }
    if (Reply().Length() > 0) Acknowledge();
    if (!updated) return SettleUnconfirmedUpdate(balanceCents, *charge, debited);
    balance_ = CentsToAmount(balanceCents - *charge);
    *debited = CentsToAmount(*charge);
    return S_OK;
}

HRESULT Danyl::SettleUnconfirmedUpdate(int64_t oldCents, int64_t charge, double* debited) {
    // No U came back (no reply, a cut one, another letter): the card may or may not have
    // been rewritten. Its balance tells which.
    MoneyRequest request;
    request.asked = charge;
    request.before = oldCents;
    bool taken = false;
    const HRESULT hr = SettleByBalance(request, [this]() -> std::optional<int64_t> {
        ExchangeFrame(DanylFrame('R'), kBalanceReply);
        // A damaged digit could read as the old balance (or the new): only a whole reply
        // tells what the card holds.
        const auto cents = WholeBalanceReply() ? BalanceCents() : std::nullopt;
        if (Reply().Length() > 0) Acknowledge();
        return cents;
    }, taken);
    if (FAILED(hr)) {
        // What the card holds is not known, so no stored balance stands for it.
        valueRead_ = false;
        balance_ = 0;
        return hr;
    }
    if (taken) {
        balance_ = CentsToAmount(oldCents - charge);
        *debited = CentsToAmount(charge);
    }
    return S_OK;
}

std::optional<int64_t> Danyl::BalanceCents() const {
    const size_t digitsAt = LetterAt() + 1;
    // A balance counts only when all its digits arrived.
    if (!(Answered('R') || Answered('V')) || !Reply().Reaches(digitsAt + kBalanceDigits - 1)) return std::nullopt;
    return AmountToCents(LeadingNumber(Reply().Bytes(digitsAt, kBalanceDigits)) / 100.0);
}

bool Danyl::WholeBalanceReply() const {
    const size_t letterAt = LetterAt();
    const size_t etxAt = letterAt + 1 + kBalanceDigits;
    if (!(Answered('R') || Answered('V')) || Reply().Length() != etxAt + 2) return false;
    if (Reply().Byte(letterAt - 1) != kStx || Reply().Byte(etxAt) != kEtx) return false;
    uint8_t check = 0;
    for (size_t i = letterAt; i <= etxAt; ++i) check ^= *Reply().Byte(i);
    return Reply().Byte(etxAt + 1) == check;
}

STDMETHODIMP Danyl::Eject() {
    HoldPort();
    if (valueRead_) {
        valueRead_ = false;
        hasValue_ = false;
        balance_ = 0;
    }
    return ExchangeFrame(DanylFrame('E'), kEjectReply);
}

}  // namespace kxcard
