// ZEL1: a reader of money cards (cents) on an addressed line. Debit only keeps the new
// balance pending in the object; EndTran(1) writes it to the card and waits until the
// reader is done.
#pragma once

#include "CardReader.h"

#include <cstdint>
#include <optional>

namespace kxcard {

class ZEL1 final : public CardReader<ZEL1, IZEL1> {
public:
    static constexpr const wchar_t* kSource = L"KxCard.ZEL1.1";
    static constexpr bool kUsesPort = true;

    STDMETHODIMP get_Value(double* value) override;
    STDMETHODIMP get_IsReady(VARIANT_BOOL* ready) override;
    STDMETHODIMP get_HasValue(VARIANT_BOOL* hasValue) override;
    STDMETHODIMP Debit(double amount, double* debited) override;
    STDMETHODIMP Credit(double, double*) override { return E_NOTIMPL; }
    STDMETHODIMP Eject() override { return S_OK; }
    STDMETHODIMP DisplayMessage(BSTR) override { return S_OK; }
    STDMETHODIMP StartTran(LONG) override { return S_OK; }
    STDMETHODIMP EndTran(LONG data) override;

private:
    double ReadValue();
    // Writes `cents` to the card and, once it holds them, waits until the reader is done.
    // A write the reader refuses, or one whose outcome the card's balance cannot tell,
    // fails with error info.
    HRESULT WriteBalance(int64_t cents);
    // The reply in the buffer is whole, reaches `lastField` and echoes `command`.
    bool WholeReplyTo(uint8_t command, size_t lastField) const;
    // How the reply in the buffer answers the write: only a whole reply to it tells.
    MoneyReply WriteReply() const;
    // One read of the selected card: the cents of a whole reply to it that is no refusal,
    // else none.
    std::optional<int64_t> CardCents();
    void WaitUntilDone();

    uint16_t unit_ = 1;          // this object's unit address, from UnitID
    bool cardType_ = false;      // set by a read with status 0x00
    bool selected_ = false;      // the card in the reader was selected
    bool pending_ = false;       // a debited balance waits for EndTran(1)
    bool balanceRead_ = false;   // balance_ was read from the card now selected
    double balance_ = 0.0;       // the balance read, or the pending balance
    int64_t readCents_ = 0;      // the cents last read from the card (with balanceRead_)
    bool readWhole_ = false;     // and they came in a whole reply
};

}  // namespace kxcard
