// Danyl: STX-framed one-letter commands with an XOR check byte, each reply acknowledged
// with a lone ACK. The driver holds the port from its first IsReady or Eject until it
// is released; Debit reads the card's balance and rewrites it as a whole.
#pragma once

#include "CardReader.h"

#include <cstdint>
#include <optional>

namespace kxcard {

class Danyl final : public CardReader<Danyl, IDanyl> {
public:
    static constexpr const wchar_t* kSource = L"kxCard.Danyl.1";
    static constexpr bool kUsesPort = true;

    STDMETHODIMP get_Value(double* value) override;
    STDMETHODIMP get_IsReady(VARIANT_BOOL* ready) override;
    STDMETHODIMP get_HasValue(VARIANT_BOOL* hasValue) override;
    STDMETHODIMP Debit(double amount, double* debited) override;
    STDMETHODIMP Credit(double, double*) override { return E_NOTIMPL; }
    STDMETHODIMP Eject() override;
    STDMETHODIMP DisplayMessage(BSTR) override { return S_OK; }
    STDMETHODIMP StartTran(LONG) override { return S_FALSE; }
    STDMETHODIMP EndTran(LONG) override { return Eject(); }

protected:
    void Stop() override;

private:
    void HoldPort();
    HRESULT Acknowledge();
    HRESULT EjectSpentCard();
    // Where the reply's letter is: after a leading ACK and the STX, or after the STX.
    size_t LetterAt() const;
    bool Answered(char letter) const;
    bool NoCard() const;
    // The balance a reply carries, in cents; none unless the letter R or V and all five
    // digits arrived.
    std::optional<int64_t> BalanceCents() const;
    // Whether the reply is one whole balance frame and nothing more: STX, R or V, the five
    // digits, ETX and the right XOR (after a leading ACK or not).
    bool WholeBalanceReply() const;
    // After an update that no U confirmed: the card's balance, read once, tells whether
    // `charge` cents were taken from `oldCents`.
    HRESULT SettleUnconfirmedUpdate(int64_t oldCents, int64_t charge, double* debited);
    // Whether the last status said the card has value; asks once more when it did not.
    bool CardHasValue();

    bool portHeld_ = false;
    double balance_ = 0.0;
    bool hasValue_ = false;   // the last status said the card has value
    bool valueRead_ = false;  // balance_ is the card's, read since it was inserted
    bool valueWhole_ = false; // the last balance read came in a whole reply
};

}  // namespace kxcard
