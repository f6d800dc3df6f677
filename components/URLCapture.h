// URLCapture: fetches a web resource over WinInet (GET, POST or PUT, with proxy and
// credentials) and hands the response to a script by lines, HTML elements or into a file.
#pragma once

#include "Kestrine.h"
#include "KestrineObject.h"
#include "ResponseText.h"

#include <com/Bstr.h>

#include <wininet.h>

namespace kestrine {

struct WinInet;

class URLCapture final : public KestrineObject<URLCapture, IURLCapture> {
public:
    static const CLSID& ClassId() { return CLSID_URLCapture; }

    // IURLCapture
    STDMETHODIMP get_URL(BSTR* value) override;
    STDMETHODIMP put_URL(BSTR value) override;
    STDMETHODIMP get_UserName(BSTR* value) override;
    STDMETHODIMP put_UserName(BSTR value) override;
    STDMETHODIMP get_Password(BSTR* value) override;
    STDMETHODIMP put_Password(BSTR value) override;
    STDMETHODIMP get_EOF(VARIANT_BOOL* eof) override;
    STDMETHODIMP ReadLine(BSTR* line) override;
    STDMETHODIMP Connect(VARIANT_BOOL* connected) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP get_AllowCachedRead(VARIANT_BOOL* value) override;
    STDMETHODIMP put_AllowCachedRead(VARIANT_BOOL value) override;
    STDMETHODIMP get_Method(BSTR* value) override;
    STDMETHODIMP put_Method(BSTR value) override;
    STDMETHODIMP get_AgentName(BSTR* value) override;
    STDMETHODIMP put_AgentName(BSTR value) override;
    STDMETHODIMP get_ProxyHost(BSTR* value) override;
    STDMETHODIMP put_ProxyHost(BSTR value) override;
    STDMETHODIMP get_ProxyBypass(BSTR* value) override;
    STDMETHODIMP put_ProxyBypass(BSTR value) override;
    STDMETHODIMP get_ProxyUserName(BSTR* value) override;
    STDMETHODIMP put_ProxyUserName(BSTR value) override;
    STDMETHODIMP get_ProxyPassword(BSTR* value) override;
    STDMETHODIMP put_ProxyPassword(BSTR value) override;
    STDMETHODIMP get_ConnectTimeout(LONG* value) override;
    STDMETHODIMP put_ConnectTimeout(LONG value) override;
    STDMETHODIMP get_ConnectRetries(short* value) override;
    STDMETHODIMP put_ConnectRetries(short value) override;
    STDMETHODIMP get_ConnectBackoff(LONG* value) override;
    STDMETHODIMP put_ConnectBackoff(LONG value) override;
    STDMETHODIMP ReadElement(BSTR* element) override;
    STDMETHODIMP get_IsHtmlTag(VARIANT_BOOL* value) override;
    STDMETHODIMP WriteToFile(BSTR path) override;
    STDMETHODIMP get_Headers(BSTR* value) override;
    STDMETHODIMP put_Headers(BSTR value) override;
    STDMETHODIMP get_PostData(BSTR* value) override;
    STDMETHODIMP put_PostData(BSTR value) override;

protected:
    void FinalRelease() override {
        Disconnect();
        KestrineObject::FinalRelease();
    }

private:
    HRESULT GetString(const com::Bstr& field, BSTR* out);
    HRESULT PutString(com::Bstr& field, BSTR value);
    HRESULT MissingResult() const;
    HRESULT Win32Failure(const wchar_t* text, DWORD error);
    struct RequestText;
    HRESULT TakeRequestText(RequestText& text);
    HRESULT ConnectSteps(const WinInet& api, VARIANT_BOOL* connected);
    HRESULT Authenticate(const WinInet& api, DWORD status, const std::string& user, const std::string& password,
                         const RequestText& text);
    HRESULT NotConnected() const;
    // Which pieces read as null: no bytes at all, or (for lines) also a lone LF.
    enum class NullLine { Empty, LoneLineFeed };
    // Hands out a piece read from the response: its text, and at its end the disconnect.
    HRESULT Deliver(const Piece& piece, BSTR* out, NullLine nullLine);
    ResponseBuffer::Source Source();

    com::Bstr url_;
    com::Bstr userName_;
    com::Bstr password_;
    com::Bstr headers_;
    com::Bstr method_{L"GET"};
    com::Bstr postData_;
    com::Bstr agent_{L"Kestrine.URLCapture Agent"};
    com::Bstr proxyHost_;
    com::Bstr proxyBypass_;
    com::Bstr proxyUserName_;
    com::Bstr proxyPassword_;
    LONG connectTimeout_ = 20000;
    short connectRetries_ = 1;
    LONG connectBackoff_ = 2000;
    bool allowCachedRead_ = true;
    bool eof_ = true;
    bool isHtmlTag_ = false;

    const WinInet* api_ = nullptr;
    HINTERNET session_ = nullptr;
    HINTERNET connection_ = nullptr;
    HINTERNET request_ = nullptr;
    ResponseBuffer buffer_;
};

}  // namespace kestrine
