// Serial: a synchronous serial port for script hosts and the card-reader drivers. Every
// call blocks until its port operation ends; every property change, open, close, write
// and read is one line to the object's own Kestrine trace.
#pragma once

#include "Kestrine.h"
#include "kxComm.h"

#include <com/ComPtr.h>
#include <com/Object.h>
#include <com/SilentEventSource.h>
#include <win/Handle.h>

#include <string>
#include <string_view>

namespace kxcomm {

// The largest Read the class accepts; the card readers ask for at most 1,000 bytes.
constexpr long kMaxReadLength = 65536;

class Serial final : public com::AutomationObject<Serial, ISerial>, public ISerialLine {
public:
    Serial();

    // IUnknown, for both interfaces.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return AutomationObject::QueryInterface(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return AutomationObject::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return AutomationObject::Release(); }

    // ISerial
    STDMETHODIMP get_PortName(BSTR* name) override;
    STDMETHODIMP put_PortName(BSTR name) override;
    STDMETHODIMP get_Settings(BSTR* settings) override;
    STDMETHODIMP put_Settings(BSTR settings) override;
    STDMETHODIMP get_PortOpen(VARIANT_BOOL* open) override;
    STDMETHODIMP put_PortOpen(VARIANT_BOOL open) override;
    STDMETHODIMP get_Timeout(LONG* timeout) override;
    STDMETHODIMP put_Timeout(LONG timeout) override;
    STDMETHODIMP Write(BSTR data) override;
    STDMETHODIMP Read(LONG maxLength, BSTR* data) override;

    // ISerialLine
    STDMETHODIMP DiscardWaiting(LONG* discarded) override;
    STDMETHODIMP DiscardUntilQuiet(LONG quietMs, LONG* discarded) override;

protected:
    HRESULT FinalConstruct() override;
    void FinalRelease() override;
    HRESULT QueryExtraInterface(REFIID iid, void** out) override;

private:
    HRESULT Open();
    void Close();
    HRESULT Fail(const wchar_t* description, HRESULT hr) const;
    void TraceLine(std::wstring_view text) const;
    // Appends the bytes already waiting on the port to `dropped`, up to `most` in all.
    void TakeWaiting(std::string& dropped, size_t most);
    void TraceDiscarded(const std::string& dropped, LONG* discarded) const;

    std::string portName_ = "COM1";
    std::string settings_ = "9600,N,8,1";
    LONG timeout_ = 3000;  // kept for callers; no port operation uses it
    win::UniqueHandle port_;  // valid exactly while the port is open
    DCB control_{};
    com::ComPtr<ITrace> trace_;
    com::SilentEventSource events_;
};

}  // namespace kxcomm
