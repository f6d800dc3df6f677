// QI: the card work is done by the separate QI service, which owns the reader and talks
// to the process's listener over its named pipe. Debit queues a price for the service
// and waits up to 7.5 seconds for its confirmation.
#pragma once

#include "CardReader.h"

namespace kxcard {

class QI final : public CardReader<QI, IQI> {
public:
    static constexpr const wchar_t* kSource = L"kxCard.QI.1";
    static constexpr bool kUsesPort = false;

    STDMETHODIMP get_Value(double* value) override;
    STDMETHODIMP get_IsReady(VARIANT_BOOL* ready) override;
    STDMETHODIMP get_HasValue(VARIANT_BOOL* hasValue) override;
    STDMETHODIMP Debit(double amount, double* debited) override;
    STDMETHODIMP Credit(double, double*) override { return E_NOTIMPL; }
    STDMETHODIMP Eject() override { return S_OK; }
    STDMETHODIMP DisplayMessage(BSTR) override { return S_FALSE; }
    STDMETHODIMP StartTran(LONG) override { return S_OK; }
    STDMETHODIMP EndTran(LONG) override { return S_FALSE; }

protected:
    HRESULT Start() override;
    void Stop() override;
};

}  // namespace kxcard
