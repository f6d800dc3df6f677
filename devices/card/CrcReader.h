// What the Debitek and JPC drivers share: one frame per exchange (the device is opened
// and closed around each), the reply read as text, and the debit, credit and display
// frames. A driver derives from CrcReader<Self, IItsInterface> and names its frame form
// (kForm), the reply length of its debit and credit (kChargeReply) and whether it reads
// smart cards (kSmartCards).
#pragma once

#include "CardReader.h"
#include "CrcFrame.h"
#include "Money.h"

#include <com/Bstr.h>
#include <win/Text.h>

#include <cstdint>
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
        this->OpenPort();
        // The balance before the credit tells, should its reply not, whether it was made.
        const bool smart = SmartCard();
        Exchange(kBalance, {}, kReply);
        MoneyResult result;
        const HRESULT hr =
            MoveMoney(MoneyFrame::Credit, *field + kZeroField, FieldThousandths(*field), smart, credited, result);
        this->ClosePort();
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
    // A smart card (parameter SmartCard beginning with "Y") counts its balance in cents;
    // only a reader that knows smart cards (kSmartCards) reads the parameter.
    bool SmartCard() const {
        return Derived::kSmartCards && this->TextParameter(L"SmartCard").rfind('Y', 0) == 0;
    }
    // The reply up to its first zero byte.
    std::string_view Text() const { return this->Reply().Text(); }
    // The status character at offset 4; none for a shorter reply.
    std::optional<char> Status() const {
        const std::string_view text = Text();
        if (text.size() <= 4) return std::nullopt;
        return text[4];
    }
    // A debit or credit of `data` (the amount fields), which asks the card for
    // `asked` thousandths, after the balance request whose reply is still in the buffer
    // (when whole, it settles an unclear reply); `given` becomes what the card gave or
    // took. Returns the port's failure when the frame could not go out, E_FAIL with error
    // info when the outcome is unknown.
    HRESULT MoveMoney(MoneyFrame kind, const std::string& data, int64_t asked, bool smart, double* given,
                      MoneyResult& result) {
        const char letter = kind == MoneyFrame::Debit ? kDebit : kCredit;
        MoneyRequest request;
        request.kind = kind;
        request.asked = asked;
        request.before = BalanceThousandths(smart);
        request.lineMayCarryRest = this->Reply().Length() > 0 && !CrcReplyData(this->Reply().All(), kBalance);
        const HRESULT hr = this->SendMoneyFrame(
            request, CrcFrame(Derived::kForm, letter, data), Derived::kChargeReply,
            [this, letter] { return ChargeReply(letter); },
            [this, smart] {
                Exchange(kBalance, {}, kReply);
                return BalanceThousandths(smart);
            },
            result);
        if (result.taken) *given = static_cast<double>(asked) / 1000.0;
        return hr;
    }
    // The thousandths an amount field of 6 digits asks for.
    static int64_t FieldThousandths(const std::string& field) { return LeadingInteger(field); }
    // How the reply answers a debit or credit: a whole reply with the result code "00"
    // (taken) or another (refused), or neither.
    MoneyReply ChargeReply(char letter) const {
        const auto data = CrcReplyData(this->Reply().All(), letter);
        if (!data || data->size() < 2) return MoneyReply::Unclear;
        return data->substr(0, 2) == "00" ? MoneyReply::Taken : MoneyReply::Refused;
    }
    // The balance in a whole balance reply with the result code "00", in thousandths
    // (a smart card's counts cents); none for any other reply.
    std::optional<int64_t> BalanceThousandths(bool smart) const {
        const auto data = CrcReplyData(this->Reply().All(), kBalance);
        const std::string_view text = Text();
        if (!data || text.size() <= 15 || text.substr(4, 2) != "00") return std::nullopt;
        const std::string_view digits = smart ? text.substr(7, 6) : text.substr(10, 6);
        for (char digit : digits)
            if (digit < '0' || digit > '9') return std::nullopt;
        const int64_t count = LeadingInteger(digits);
        return smart ? count * 10 : count;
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
        const std::optional<std::string> exact = win::ToMultiByteExact(com::View(message));
        if (!exact)
            return this->Fail(L"The message holds a character that the system code page cannot represent",
                              E_INVALIDARG);
        std::string bytes = *exact;
        if (bytes.size() > CrcFrameCapacity(Derived::kForm))
            return this->Fail(L"The message is longer than the display frame can carry", E_INVALIDARG);
        if (bytes.size() < filledTo) bytes.append(filledTo - bytes.size(), ' ');
        return Exchange(kDisplay, bytes, kReply);
    }
};

}  // namespace kxcard
