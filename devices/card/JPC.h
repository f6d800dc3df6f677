// JPC: the Debitek frames wrapped in "[" and "]"; it takes a status of "4" as a card
// too, and keeps no state between calls.
#pragma once

#include "CrcReader.h"

namespace kxcard {

class JPC final : public CrcReader<JPC, IJPC> {
public:
    static constexpr const wchar_t* kSource = L"kxCard.JPC.1";
    static constexpr bool kUsesPort = true;
    static constexpr CrcFrameForm kForm = CrcFrameForm::Bracketed;
    static constexpr LONG kChargeReply = 64;
    static constexpr bool kSmartCards = false;

    STDMETHODIMP get_Value(double* value) override;
    STDMETHODIMP get_IsReady(VARIANT_BOOL* ready) override;
    STDMETHODIMP get_HasValue(VARIANT_BOOL* hasValue) override;
    STDMETHODIMP Debit(double amount, double* debited) override;
    STDMETHODIMP DisplayMessage(BSTR message) override { return Display(message, 0); }
};

}  // namespace kxcard
