#include "Loopback.h"

#include "Money.h"

namespace kxcard {
namespace {

constexpr DWORD kReadDelayMs = 1500;
constexpr DWORD kActionDelayMs = 2000;
constexpr wchar_t kNoBalanceToCredit[] =
    L"No card balance to credit: the reader parameter Value gives none (a number above 0)";

}  // namespace

HRESULT Loopback::Start() {
    TraceLine(L"Starting Loopback driver");
    return S_OK;
}

void Loopback::Stop() { TraceLine(L"Stopping Loopback driver"); }

void Loopback::TakeBalance() {
    if (balance_ >= 0) return;
    com::Variant value;
    if (FAILED(Parameter(L"Value", value))) {
        balance_ = 1.0;
    } else {
        balance_ = PositiveNumber(value).value_or(balance_);
    }
}

STDMETHODIMP Loopback::get_HasValue(VARIANT_BOOL* hasValue) {
    if (!hasValue) return E_POINTER;
    *hasValue = VARIANT_FALSE;
    Sleep(kReadDelayMs);
    TakeBalance();
    *hasValue = AsVariantBool(balance_ >= 0);
    return S_OK;
}

STDMETHODIMP Loopback::get_Value(double* value) {
    if (!value) return E_POINTER;
    Sleep(kReadDelayMs);
    *value = balance_;
    return S_FALSE;
}

STDMETHODIMP Loopback::Debit(double amount, double* debited) {
    if (!debited) return E_POINTER;
    *debited = 0;
    const auto charge = ChargeCents(amount);
    if (!charge) return S_OK;
    Sleep(kActionDelayMs);
    // In whole cents: 0.1 and then 0.2 take a balance of 0.30 to 0, as they add up to it.
    const int64_t balance = AmountToCents(balance_);
    if (balance_ >= 0 && *charge <= balance) {
        balance_ = CentsToAmount(balance - *charge);
        *debited = CentsToAmount(*charge);  // what the card gave: Debit(0.304) takes 0.30
    }
    return S_OK;
}

STDMETHODIMP Loopback::Credit(double amount, double* credited) {
    if (!credited) return E_POINTER;
    *credited = 0;
    const auto charge = ChargeCents(amount);
    if (!charge) return S_OK;
    // A credit before any IsReady or HasValue goes to the card of the parameter Value;
    // without one there is no card to credit, and the mark of no balance stays as it is.
    TakeBalance();
    if (balance_ < 0) return Fail(kNoBalanceToCredit, E_FAIL);
    balance_ = CentsToAmount(AmountToCents(balance_) + *charge);
    *credited = CentsToAmount(*charge);
    return S_OK;
}

STDMETHODIMP Loopback::Eject() {
    Sleep(kActionDelayMs);
    return S_FALSE;
}

}  // namespace kxcard
