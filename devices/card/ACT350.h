// ACT350: a reader of money cards (thousandths) and unit cards (a count of units worth
// `Units` each) on an addressed line. Debit writes the new balance to the card at once;
// EndTran(1) commits it.
#pragma once

#include "CardReader.h"

#include <cstdint>
#include <optional>

namespace kxcard {

class ACT350 final : public CardReader<ACT350, IACT350> {
public:
    static constexpr const wchar_t* kSource = L"kxCard.ACT350.1";
    static constexpr bool kUsesPort = true;

    STDMETHODIMP get_Value(double* value) override;
    STDMETHODIMP get_IsReady(VARIANT_BOOL* ready) override;
    STDMETHODIMP get_HasValue(VARIANT_BOOL* hasValue) override;
    STDMETHODIMP Debit(double amount, double* debited) override;
    STDMETHODIMP Credit(double, double*) override { return E_NOTIMPL; }
    STDMETHODIMP Eject() override;
    STDMETHODIMP DisplayMessage(BSTR) override { return S_OK; }
    STDMETHODIMP StartTran(LONG) override { return S_OK; }
    STDMETHODIMP EndTran(LONG data) override;

private:
    bool CardReady();
    // The count the card holds (thousandths or units) by at most two tries of the value
    // read; none when both failed. The reply that gave it stays in the reply buffer.
    std::optional<uint32_t> ReadCount();
    double ReadValue();
    // What a count of the card in the current mode is worth.
    double Worth(uint32_t count) const;
    // What a card was charged when its count went down by `count`: thousandths of a
    // money card, whole units of a unit card at what one unit is worth in cents.
    double Charged(int64_t count) const;
    // The count to write for a card that holds `count` and pays `charge` cents; false
    // when it cannot be formed.
    bool WriteField(uint32_t count, int64_t charge, uint32_t& field) const;
    // How the reply in the buffer answers a write: only a whole reply tells.
    MoneyReply WriteReply() const;
    // One value read after a write that no clear reply answered: the count in a whole
    // reply for a card in the mode the write was formed for, else none.
    std::optional<int64_t> CountAfterWrite();
    void ReadUnits();

    uint16_t unit_ = 1;     // this object's unit address, from UnitID
    LONG cardMode_ = 0;     // 0 money card, 1 unit card: the status of the last read
    double units_ = 0.1;    // money value of one unit
};

}  // namespace kxcard
