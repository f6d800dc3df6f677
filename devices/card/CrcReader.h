// What the Debitek and JPC drivers share: one frame per exchange (the device is opened
// and closed around each), the reply read as text, and the debit, credit and display
// frames. A driver derives from CrcReader<Self, IItsInterface> and names its frame form
// (kForm) and the reply length of its debit and credit (kChargeReply).
#pragma once

#include "CardReader.h"
#include "CrcFrame.h"
#include "Money.h"

#include <com/Bstr.h>
#include <win/Text.h>

#include <optional>
#include <string>
#include <string_view>

namespace kxcard {

template <class Derived, class Interface>
class CrcReader : public CardReader<Derived, Interface> {
public:
    STDMETHODIMP Credit(double amount, double* credited) override {
        if (!credited) return E_POINTER;
        *credited = 0;
        const auto field = ChargeField(amount);
        if (!field) return S_OK;
        const HRESULT hr = Exchange(kCredit, *field + kZeroField, Derived::kChargeReply);
        if (Accepted()) *credited = amount;
        return hr;
    }
    STDMETHODIMP Eject() override { return Exchange(kEject, {}, kReply); }
    STDMETHODIMP StartTran(LONG) override { return S_FALSE; }
    STDMETHODIMP EndTran(LONG) override { return S_FALSE; }

protected:
    static constexpr char kStatus = 'A';
    static constexpr char kBalance = 'C';
    static constexpr char kDebit = 'E';
    static constexpr char kCredit = 'D';
    static constexpr char kEject = 'H';
    static constexpr char kDisplay = 'J';
    static constexpr LONG kReply = 64;
    static constexpr const char* kZeroField = "000000";  // the second amount field: 0

    HRESULT Exchange(char command, std::string_view data, LONG maxLength) {
        return this->ExchangeFrame(CrcFrame(Derived::kForm, command, data), maxLength);
    }
    // The reply up to its first zero byte.
    std::string_view Text() const { return this->Reply().Text(); }
    // The status character at offset 4; none for a shorter reply.
    std::optional<char> Status() const {
        const std::string_view text = Text();
        if (text.size() <= 4) return std::nullopt;
        return text[4];
    }
    // A debit or credit the reader took: result code "00" at offsets 4 and 5.
    bool Accepted() const {
        const std::string_view text = Text();
        return text.size() > 6 && text.substr(4, 2) == "00";
    }
    // The balance at offsets 10 to 15: three integer digits and three decimals.
    double ThousandthsBalance() const {
        const std::string_view text = Text();
        return LeadingNumber(std::string(text.substr(10, 3)) + "." + std::string(text.substr(13, 3)));
    }
    // The amount field of a debit or credit; none for an amount no card can be charged
    // or one the field's 3 integer digits cannot hold.
    static std::optional<std::string> ChargeField(double amount) {
        if (!ChargeCents(amount)) return std::nullopt;
        return FormatAmount6(amount);
    }
    // The display frame with the message's bytes, filled with spaces to `filledTo`; a
    // message the frame cannot carry is refused.
    HRESULT Display(BSTR message, size_t filledTo) {
        std::string bytes = win::ToMultiByte(com::View(message));
        if (bytes.size() > CrcFrameCapacity(Derived::kForm))
            return this->Fail(L"The message is longer than the display frame can carry", E_INVALIDARG);
        if (bytes.size() < filledTo) bytes.append(filledTo - bytes.size(), ' ');
        return Exchange(kDisplay, bytes, kReply);
    }
};

}  // namespace kxcard
