// UCI: single ASCII letters without framing. A debit buys whole units (parameter Units,
// default 0.1) one "B" at a time; the result counts the units the reader took.
#pragma once

#include "CardReader.h"

namespace kxcard {

class UCI final : public CardReader<UCI, IUCI> {
public:
    static constexpr const wchar_t* kSource = L"kxCard.UCI.1";
    static constexpr bool kUsesPort = true;

    STDMETHODIMP get_Value(double* value) override {
        if (!value) return E_POINTER;
        *value = 0;
        return S_FALSE;
    }
    STDMETHODIMP get_IsReady(VARIANT_BOOL* ready) override;
    STDMETHODIMP get_HasValue(VARIANT_BOOL* hasValue) override;
    STDMETHODIMP Debit(double amount, double* debited) override;
    STDMETHODIMP Credit(double, double* credited) override {
        if (!credited) return E_POINTER;
        *credited = 0;
        return S_FALSE;
    }
    STDMETHODIMP Eject() override { return S_FALSE; }
    STDMETHODIMP DisplayMessage(BSTR) override { return S_FALSE; }
    STDMETHODIMP StartTran(LONG) override { return S_FALSE; }
    STDMETHODIMP EndTran(LONG) override { return S_FALSE; }

private:
    // One letter and its reply, as text.
    std::string_view Send(char letter, LONG maxLength);
};

}  // namespace kxcard
