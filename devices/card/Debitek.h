// Debitek: ASCII frames with a CRC; the reader keeps the balance and debits and credits
// it itself. The order is IsReady, HasValue (which finds value or gives the card back),
// then Value and Debit; a smart card (parameter SmartCard "Y...") reads in cents.
#pragma once

#include "CrcReader.h"

namespace kxcard {

class Debitek final : public CrcReader<Debitek, IDebitek> {
public:
    static constexpr const wchar_t* kSource = L"kxCard.Debitek.1";
    static constexpr bool kUsesPort = true;
    static constexpr CrcFrameForm kForm = CrcFrameForm::Plain;
    static constexpr LONG kChargeReply = 150;
    static constexpr bool kSmartCards = true;

    STDMETHODIMP get_Value(double* value) override;
    STDMETHODIMP get_IsReady(VARIANT_BOOL* ready) override;
    STDMETHODIMP get_HasValue(VARIANT_BOOL* hasValue) override;
    STDMETHODIMP Debit(double amount, double* debited) override;
    STDMETHODIMP DisplayMessage(BSTR message) override;

private:
    bool valueFlag_ = false;  // the last HasValue found a card with value
};

}  // namespace kxcard
