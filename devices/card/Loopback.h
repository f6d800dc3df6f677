// Loopback: a card reader without a device, for trying a pay station out. Its card holds
// the balance given as the parameter Value; every call costs the delay a reader would.
#pragma once

#include "CardReader.h"

namespace kxcard {

class Loopback final : public CardReader<Loopback, ILoopback> {
public:
    static constexpr const wchar_t* kSource = L"kxCard.Loopback.1";
    static constexpr bool kUsesPort = false;

    STDMETHODIMP get_Value(double* value) override;
    STDMETHODIMP get_IsReady(VARIANT_BOOL* ready) override { return get_HasValue(ready); }
    STDMETHODIMP get_HasValue(VARIANT_BOOL* hasValue) override;
    STDMETHODIMP Debit(double amount, double* debited) override;
    STDMETHODIMP Credit(double amount, double* credited) override;
    STDMETHODIMP Eject() override;
    STDMETHODIMP DisplayMessage(BSTR) override { return S_FALSE; }
    STDMETHODIMP StartTran(LONG) override { return S_FALSE; }
    STDMETHODIMP EndTran(LONG) override { return S_FALSE; }

protected:
    HRESULT Start() override;
    void Stop() override;

private:
    // Takes the balance from the parameter Value when none was taken yet.
    void TakeBalance();

    double balance_ = -1.0;  // below 0: not yet taken from the parameters
};

}  // namespace kxcard
