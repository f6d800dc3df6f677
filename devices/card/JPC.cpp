#include "JPC.h"

namespace kxcard {

STDMETHODIMP JPC::get_IsReady(VARIANT_BOOL* ready) {
    if (!ready) return E_POINTER;
    Exchange(kStatus, {}, kReply);
    const auto status = Status();
    *ready = AsVariantBool(status == '0' || status == '3' || status == '4');
    return S_OK;
}

STDMETHODIMP JPC::get_HasValue(VARIANT_BOOL* hasValue) {
    if (!hasValue) return E_POINTER;
    const HRESULT hr = Exchange(kStatus, {}, kReply);
    const auto status = Status();
    *hasValue = AsVariantBool(status == '3' || status == '4');
    return hr;
}

STDMETHODIMP JPC::get_Value(double* value) {
    if (!value) return E_POINTER;
    *value = 0;
    const HRESULT hr = Exchange(kBalance, {}, kReply);
    if (Text().size() > 15) *value = ThousandthsBalance();
    return hr;
}

STDMETHODIMP JPC::Debit(double amount, double* debited) {
    if (!debited) return E_POINTER;
    *debited = 0;
    const auto field = ChargeField(amount);
    if (!field) return S_OK;
    Exchange(kDebit, *field + kZeroField, kChargeReply);
    if (Accepted()) *debited = amount;
    return S_OK;
}

}  // namespace kxcard
