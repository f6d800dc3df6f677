#include "UCI.h"

#include "Money.h"

#include <string>

namespace kxcard {
namespace {

constexpr double kDefaultUnits = 0.1;
// The most units one Debit buys: each is an exchange of its own, so a debit of more
// would keep the caller waiting for minutes (100,000.00 in units of 0.01 is ten
// million exchanges).
constexpr int64_t kMostUnits = 1000;

// The error of a debit whose unit got no clear answer, naming what was confirmed before it.
std::wstring UnclearUnitText(int64_t confirmed, int64_t unitCents) {
    const int64_t cents = confirmed * unitCents;
    const std::wstring hundredths = std::to_wstring(cents % 100);
    return L"The debit's outcome is unknown: the reader confirmed " + std::to_wstring(confirmed) +
           (confirmed == 1 ? L" unit (" : L" units (") + std::to_wstring(cents / 100) + L"." +
           (hundredths.size() < 2 ? L"0" : L"") + hundredths + L"), then gave no clear answer for the next one.";
}

}  // namespace

std::string_view UCI::Send(char letter, LONG maxLength) {
    FrameBuffer frame;
    frame.Append(static_cast<uint8_t>(letter));
    ExchangeFrame(frame, maxLength);
    return Reply().Text();
}

STDMETHODIMP UCI::get_IsReady(VARIANT_BOOL* ready) {
    if (!ready) return E_POINTER;
    OpenPort();  // one open for both letters
    Send('X', 64);
    const HRESULT hr = get_HasValue(ready);
    ClosePort();
    return hr;
}

STDMETHODIMP UCI::get_HasValue(VARIANT_BOOL* hasValue) {
    if (!hasValue) return E_POINTER;
    const std::string_view text = Send('Q', 1);
    *hasValue = AsVariantBool(!text.empty() && text.front() == 'E');
    return S_OK;
}

STDMETHODIMP UCI::Debit(double amount, double* debited) {
    if (!debited) return E_POINTER;
    *debited = 0;
    const auto charge = ChargeCents(amount);
    if (!charge) return S_OK;
    const int64_t unitCents = AmountToCents(PositiveNumberParameter(L"Units").value_or(kDefaultUnits));
    // A unit worth less than half a cent is no whole cent: no count of units can be formed.
    if (unitCents < 1) return S_OK;
    const int64_t units = *charge / unitCents + (*charge % unitCents ? 1 : 0);
    if (units > kMostUnits) return Fail(L"A debit buys at most 1,000 units", E_INVALIDARG);
    int64_t confirmed = 0;  // units the reader answered "Y"
    HRESULT hr = S_OK;
    OpenPort();  // one open for all the units: reopening the device for each costs time
    for (int64_t unit = 0; unit < units; ++unit) {
        // Any "Y" read after the letter counts as the unit given: stray bytes on the line
        // (a reader's chatter, a late answer) must be gone first. A line that never falls
        // quiet gets no further letter; the units confirmed so far are the answer.
        if (!DrainLine()) break;
        const std::string_view answer = Send('B', 1);
        if (answer == "Y") {
            ++confirmed;
        } else if (answer != "N") {
            // No clear answer: the reader may have taken this unit. No balance can tell, so
            // the debit ends here, and no further unit is asked for.
            hr = Fail(UnclearUnitText(confirmed, unitCents).c_str(), E_FAIL);
            break;
        }
    }
    ClosePort();
    if (SUCCEEDED(hr)) *debited = CentsToAmount(confirmed * unitCents);
    return hr;
}

}  // namespace kxcard
