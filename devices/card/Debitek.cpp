#include "Debitek.h"

namespace kxcard {
namespace {

constexpr LONG kBalanceReply = 64;
constexpr size_t kValueFlagAt = 9;
constexpr size_t kDisplayWidth = 49;

}  // namespace

STDMETHODIMP Debitek::get_IsReady(VARIANT_BOOL* ready) {
    if (!ready) return E_POINTER;
    valueFlag_ = false;
    Exchange(kStatus, {}, kReply);
    const auto status = Status();
    *ready = AsVariantBool(status == '0' || status == '3');
    return S_OK;
}

STDMETHODIMP Debitek::get_HasValue(VARIANT_BOOL* hasValue) {
    if (!hasValue) return E_POINTER;
    *hasValue = VARIANT_FALSE;
    valueFlag_ = false;
    OpenPort();  // one open for the status and the eject that may follow
    const HRESULT hr = Exchange(kStatus, {}, kReply);
    // A card is in; the flag at offset 9 tells whether it has value. A reply that stops
    // before the flag tells nothing, and the card stays.
    if (Status() == '3' && Text().size() > kValueFlagAt) {
        if (Text()[kValueFlagAt] == '0') {
            valueFlag_ = true;
            *hasValue = VARIANT_TRUE;
        } else {
            Eject();
        }
    }
    ClosePort();
    return hr;
}

STDMETHODIMP Debitek::get_Value(double* value) {
    if (!value) return E_POINTER;
    *value = 0;
    if (!valueFlag_) return S_OK;
    const HRESULT hr = Exchange(kBalance, {}, kBalanceReply);
    const std::string_view text = Text();
    if (text.size() > 15 && text.substr(4, 2) == "00") {
        // A smart card counts 4 integer digits and 2 decimals from offset 7 on.
        *value = SmartCard() ? LeadingNumber(std::string(text.substr(7, 4)) + "." + std::string(text.substr(11, 2)))
                             : ThousandthsBalance();
    }
    return hr;
}

STDMETHODIMP Debitek::Debit(double amount, double* debited) {
    if (!debited) return E_POINTER;
    *debited = 0;
    const auto field = ChargeField(amount);
    if (!field || !valueFlag_) return S_OK;
    HRESULT hr = S_OK;
    OpenPort();  // one open for the balance, the debit and the balance that may settle it
    double balance = 0;
    get_Value(&balance);
    if (balance >= 0.01) {
        // A smart card's fields end with a zero byte each.
        const bool smart = SmartCard();
        const std::string end = smart ? std::string(1, '\0') : std::string();
        const std::string data = *field + end + kZeroField + end;
        MoneyResult result;
        hr = MoveMoney(MoneyFrame::Debit, data, FieldThousandths(*field), smart, debited, result);
        if (!result.sent) hr = S_OK;  // nothing went out: 0, as for a reader that does not answer
    }
    ClosePort();
    return hr;
}

STDMETHODIMP Debitek::DisplayMessage(BSTR message) {
    // Shorter messages are filled to the display's width; an empty one clears it.
    return Display(message, kDisplayWidth);
}

}  // namespace kxcard
