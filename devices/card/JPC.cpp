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
    OpenPort();  // one open for the balance, the debit and the balance that may settle it
    // The balance before the debit tells, should its reply not, whether it was made.
    Exchange(kBalance, {}, kReply);
    MoneyResult result;
    HRESULT hr = MoveMoney(MoneyFrame::Debit, *field + kZeroField, FieldThousandths(*field), false, debited, result);
    if (!result.sent) hr = S_OK;  // nothing went out: 0, as for a reader that does not answer
    ClosePort();
    return hr;
}

}  // namespace kxcard
