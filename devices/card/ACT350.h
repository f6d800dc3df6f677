// ACT350: a reader of money cards (thousandths) and unit cards (a count of units worth
// `Units` each) on an addressed line. Debit writes the new balance to the card at once;
// EndTran(1) commits it.
#pragma once

#include "CardReader.h"

#include <cstdint>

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
    double ReadValue();
    // The new balance as the write frame carries it; false when it cannot be formed.
    bool WriteField(int64_t newBalanceCents, uint32_t& field) const;
    void ReadUnits();

    uint16_t unit_ = 1;     // this object's unit address, from UnitID
    LONG cardMode_ = 0;     // 0 money card, 1 unit card: the status of the last read
    double units_ = 0.1;    // money value of one unit
};

}  // namespace kxcard
