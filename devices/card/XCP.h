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
    // What the reader gave for `charge` of `amount`: the amount itself on a money card,
    // the whole units sent on a unit card.
    static double Given(const Card& card, const Charge& charge, double amount);
    // The exchange of one command; true when the reader accepted it.
    bool Request(uint8_t command, std::string_view data = {});
    // The exchange of a command whose reply carries a field: true when the reader
    // accepted it and every data byte its length byte announces arrived. A reply cut
    // short (the port ends a read at a pause) is no answer.
    bool RequestField(uint8_t command);
    // A debit or credit of `value` as decimal digits; true when the reader accepted it.
    bool RequestCharge(uint8_t command, uint32_t value);
    // The reply's number field: its digits read as a number.
    double NumberField() const;
};

}  // namespace kxcard
