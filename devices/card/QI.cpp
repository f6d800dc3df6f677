#include "QI.h"

#include "Money.h"
#include "QiListener.h"

namespace kxcard {
namespace {

constexpr int kDebitPolls = 15;
constexpr DWORD kDebitPollMs = 500;

}  // namespace

HRESULT QI::Start() {
    QiListener::Join([this] { TraceLine(L"Starting QI listener"); });
    return S_OK;
}

void QI::Stop() {
    QiListener::Leave([this] { TraceLine(L"Stopping QI listener"); });
}

STDMETHODIMP QI::get_IsReady(VARIANT_BOOL* ready) {
    if (!ready) return E_POINTER;
    *ready = AsVariantBool(QiListener::CardIn());
    return S_OK;
}

STDMETHODIMP QI::get_Value(double* value) {
    if (!value) return E_POINTER;
    *value = CentsToAmount(QiListener::Balance().value_or(0));
    return S_OK;
}

STDMETHODIMP QI::get_HasValue(VARIANT_BOOL* hasValue) {
    if (!hasValue) return E_POINTER;
    double value = 0;
    get_Value(&value);
    *hasValue = AsVariantBool(value > 0);
    return S_OK;
}

STDMETHODIMP QI::Debit(double amount, double* debited) {
    if (!debited) return E_POINTER;
    *debited = 0;
    const auto charge = ChargeCents(amount);
    if (!charge || *charge > INT32_MAX) return S_OK;
    uint32_t ticket = 0;
    switch (QiListener::QueuePrice(static_cast<int32_t>(*charge), ticket)) {
    case QiListener::Queued::NoCard:
        TraceLine(L"No card in");
        return S_OK;
    case QiListener::Queued::OverBalance:
        return S_OK;
    case QiListener::Queued::Yes:
        break;
    }
    TraceLine(L"Queued up debit operation, waiting 7.5 seconds for completion");
    // Ends early when the card goes, or when a newer price or card leaves this one
    // nothing that could confirm it.
    for (int poll = 0; poll < kDebitPolls && QiListener::Pending(ticket); ++poll) Sleep(kDebitPollMs);
    TraceLine(L"Finished waiting for debit operation");
    // The charge of this Debit's own price, whatever another Debit or card came since.
    const QiListener::Settled settled = QiListener::Settle(ticket);
    switch (settled.outcome) {
    case QiListener::Outcome::Charged: *debited = CentsToAmount(settled.cents); break;
    case QiListener::Outcome::NotCharged: break;
    // The price went out and may yet be charged: 0 would deny a charge the card may pay.
    case QiListener::Outcome::Unknown: return UnknownOutcome(MoneyFrame::Debit);
    }
    return S_OK;
}

}  // namespace kxcard
