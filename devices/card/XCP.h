// XCP: byte-coded commands with a length byte and an XOR check byte. Money cards count
// cents; unit cards count units whose value the reader tells. StartTran(1) sends the
// reader's transaction start sequence.
#pragma once

#include "CardReader.h"

#include <cstdint>
#include <optional>

namespace kxcard {

class XCP final : public CardReader<XCP, IXCP> {
public:
    static constexpr const wchar_t* kSource = L"kxCard.XCP.1";
    static constexpr bool kUsesPort = true;

    STDMETHODIMP get_Value(double* value) override;
    STDMETHODIMP get_IsReady(VARIANT_BOOL* ready) override;
    STDMETHODIMP get_HasValue(VARIANT_BOOL* hasValue) override;
    STDMETHODIMP Debit(double amount, double* debited) override;
    STDMETHODIMP Credit(double amount, double* credited) override;
    STDMETHODIMP Eject() override;
    STDMETHODIMP DisplayMessage(BSTR) override { return S_FALSE; }
    STDMETHODIMP StartTran(LONG data) override;
    STDMETHODIMP EndTran(LONG) override { return S_FALSE; }

private:
    // What the card is: the value of one unit and whether it counts money; none when
    // the reader did not answer the unit-value request.
    struct Card {
        double unitValue = 0;
        bool money = false;
        char mode = 0;  // the mode character; 0 when the reader did not answer
    };
    std::optional<Card> ReadCard();
    // The balance the reader tells for this card; none without an answer.
    std::optional<double> ReadBalance(const Card& card);
    // What a debit or credit frame carries (cents, or whole units) and the cents that
    // stands for; none when it cannot be formed (a unit worth less than half a cent, or
    // not one whole unit).
    struct Charge {
        uint32_t value = 0;
        int64_t cents = 0;
    };
    static std::optional<Charge> ChargeFor(const Card& card, int64_t cents);
    // A debit or credit of `charge` after the balance request whose reply is still in the
    // buffer (its count, when whole, settles an unclear reply; when it is not, the balance
    // is asked again on a drained line); `given` becomes the cents the card gave or took,
    // as an amount.
    HRESULT MoveMoney(MoneyFrame kind, const Charge& charge, double* given);
    // The exchange of one command; true when the reader accepted it.
    bool Request(uint8_t command, std::string_view data = {});
    // The exchange of a command whose reply carries a field: true when the reader
    // accepted it and every data byte its length byte announces arrived. A reply cut
    // short (the port ends a read at a pause) is no answer.
    bool RequestField(uint8_t command);
    // The reply's number field: its digits read as a number; none when it is longer than
    // the driver holds.
    std::optional<double> NumberField() const;
    // The balance in the reply as the card counts it (cents or units): a whole, accepted
    // reply whose field is all digits; none for any other.
    std::optional<int64_t> BalanceCount() const;
    // How the reply answers a debit or credit: ACK or NAK in a whole reply, or neither.
    MoneyReply ChargeReply() const;
    // The reply in the buffer is whole and accepted: nothing else followed its request.
    bool AnsweredWhole() const;
};

}  // namespace kxcard
