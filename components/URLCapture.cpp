#include "URLCapture.h"

#include "ByteText.h"
#include "StringProperty.h"
#include "WinInet.h"

#include <win/Handle.h>
#include <win/Text.h>

#include <cstring>
#include <new>
#include <optional>
#include <utility>

namespace kestrine {
namespace {

constexpr DWORD kPartLimit = 63;      // scheme, host, user name, password
constexpr DWORD kPathLimit = 2047;    // path, extra information
constexpr DWORD kFileErrorMode = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;
constexpr DWORD kRequestFlags = INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP |
                                INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS | INTERNET_FLAG_NO_UI;
constexpr int kMaxAttempts = 3;
const char kFormContentType[] = "Content-Type: application/x-www-form-urlencoded\r\n";

bool SameIgnoringCase(const com::Bstr& text, const wchar_t* word) {
    return text.View().size() == wcslen(word) && _wcsnicmp(text.View().data(), word, wcslen(word)) == 0;
}

// The thread's error mode for file calls, restored when the call is done: the process's
// mode belongs to its host.
class ThreadErrorMode {
public:
    explicit ThreadErrorMode(DWORD mode) { SetThreadErrorMode(mode, &previous_); }
    ~ThreadErrorMode() { SetThreadErrorMode(previous_, nullptr); }
    ThreadErrorMode(const ThreadErrorMode&) = delete;
    ThreadErrorMode& operator=(const ThreadErrorMode&) = delete;

private:
    DWORD previous_ = 0;
};

}  // namespace

HRESULT URLCapture::GetString(const com::Bstr& field, BSTR* out) { return CopyStringOut(field, out, EmptyAs::Null); }
HRESULT URLCapture::PutString(com::Bstr& field, BSTR value) { return StoreStringCopy(field, value); }

HRESULT URLCapture::MissingResult() const {
    return ReportSystemError(ClassId(), IID_IURLCapture, E_POINTER, L"Missing return parameter/buffer");
}

HRESULT URLCapture::NotConnected() const { return Error(L"Not connected.", E_ABORT); }

HRESULT URLCapture::Win32Failure(const wchar_t* text, DWORD error) {
    Disconnect();
    return ReportWin32Error(ClassId(), IID_IURLCapture, static_cast<LONG>(error), text);
}

STDMETHODIMP URLCapture::get_URL(BSTR* value) { return GetString(url_, value); }
STDMETHODIMP URLCapture::put_URL(BSTR value) {
    Disconnect();
    return PutString(url_, value);
}
STDMETHODIMP URLCapture::get_UserName(BSTR* value) { return GetString(userName_, value); }
STDMETHODIMP URLCapture::put_UserName(BSTR value) { return PutString(userName_, value); }
STDMETHODIMP URLCapture::get_Password(BSTR* value) { return GetString(password_, value); }
STDMETHODIMP URLCapture::put_Password(BSTR value) { return PutString(password_, value); }
STDMETHODIMP URLCapture::get_Method(BSTR* value) { return GetString(method_, value); }
STDMETHODIMP URLCapture::put_Method(BSTR value) {
    const HRESULT hr = PutString(method_, value);
    if (FAILED(hr)) return hr;
    for (const wchar_t* known : {L"GET", L"POST", L"PUT"})
        if (SameIgnoringCase(method_, known)) return S_OK;
    return Error(L"Specified Method is not supported (must be GET, POST, or PUT).", E_NOTIMPL);
}
STDMETHODIMP URLCapture::get_AgentName(BSTR* value) { return GetString(agent_, value); }
STDMETHODIMP URLCapture::put_AgentName(BSTR value) { return PutString(agent_, value); }
STDMETHODIMP URLCapture::get_ProxyHost(BSTR* value) { return GetString(proxyHost_, value); }
STDMETHODIMP URLCapture::put_ProxyHost(BSTR value) { return PutString(proxyHost_, value); }
STDMETHODIMP URLCapture::get_ProxyBypass(BSTR* value) { return GetString(proxyBypass_, value); }
STDMETHODIMP URLCapture::put_ProxyBypass(BSTR value) { return PutString(proxyBypass_, value); }
STDMETHODIMP URLCapture::get_ProxyUserName(BSTR* value) { return GetString(proxyUserName_, value); }
STDMETHODIMP URLCapture::put_ProxyUserName(BSTR value) { return PutString(proxyUserName_, value); }
STDMETHODIMP URLCapture::get_ProxyPassword(BSTR* value) { return GetString(proxyPassword_, value); }
STDMETHODIMP URLCapture::put_ProxyPassword(BSTR value) { return PutString(proxyPassword_, value); }
STDMETHODIMP URLCapture::get_Headers(BSTR* value) { return GetString(headers_, value); }
STDMETHODIMP URLCapture::put_Headers(BSTR value) { return PutString(headers_, value); }
STDMETHODIMP URLCapture::get_PostData(BSTR* value) { return GetString(postData_, value); }
STDMETHODIMP URLCapture::put_PostData(BSTR value) { return PutString(postData_, value); }

STDMETHODIMP URLCapture::get_EOF(VARIANT_BOOL* eof) {
    if (!eof) return MissingResult();
    *eof = AsVariantBool(eof_);
    return S_OK;
}

STDMETHODIMP URLCapture::get_AllowCachedRead(VARIANT_BOOL* value) {
    if (!value) return MissingResult();
    *value = AsVariantBool(allowCachedRead_);
    return S_OK;
}

STDMETHODIMP URLCapture::put_AllowCachedRead(VARIANT_BOOL value) {
    allowCachedRead_ = value == VARIANT_TRUE;
    return S_OK;
}

STDMETHODIMP URLCapture::get_ConnectTimeout(LONG* value) {
    if (!value) return MissingResult();
    *value = connectTimeout_;
    return S_OK;
}

STDMETHODIMP URLCapture::put_ConnectTimeout(LONG value) {
    if (value <= 0) return Error(L"Can't set ConnectTimeout to zero or negative", E_ACCESSDENIED);
    connectTimeout_ = value;
    return S_OK;
}

STDMETHODIMP URLCapture::get_ConnectRetries(short* value) {
    if (!value) return MissingResult();
    *value = connectRetries_;
    return S_OK;
}

STDMETHODIMP URLCapture::put_ConnectRetries(short value) {
    if (value < 0) return Error(L"Can't set ConnectRetries to less than zero", E_ACCESSDENIED);
    connectRetries_ = value;
    return S_OK;
}

STDMETHODIMP URLCapture::get_ConnectBackoff(LONG* value) {
    if (!value) return MissingResult();
    *value = connectBackoff_;
    return S_OK;
}

STDMETHODIMP URLCapture::put_ConnectBackoff(LONG value) {
    if (value < 0) return Error(L"Can't set ConnectBackoff to less than zero", E_ACCESSDENIED);
    connectBackoff_ = value;
    return S_OK;
}

STDMETHODIMP URLCapture::get_IsHtmlTag(VARIANT_BOOL* value) {
    if (!value) return E_POINTER;
    *value = AsVariantBool(isHtmlTag_);
    return S_OK;
}

STDMETHODIMP URLCapture::Disconnect() {
    buffer_.Reset();
    if (api_) {
        for (HINTERNET* handle : {&request_, &connection_, &session_})
            if (*handle && api_->InternetCloseHandle(*handle)) *handle = nullptr;
    }
    eof_ = true;
    return S_OK;
}

STDMETHODIMP URLCapture::Connect(VARIANT_BOOL* connected) {
    if (!connected) return MissingResult();
    *connected = VARIANT_FALSE;
    if (url_.IsEmpty()) return Error(L"A URL must be specified", DISP_E_PARAMNOTOPTIONAL);
    Disconnect();
    try {
        if (!api_) api_ = BindWinInet();
        if (!api_) return Win32Failure(L"Unable to initialize Win32 Internet API", GetLastError());
        return ConnectSteps(*api_, connected);
    } catch (const std::bad_alloc&) {
        Disconnect();
        return OutOfMemory();
    } catch (...) {
        const DWORD error = GetLastError();
        Disconnect();
        return error ? ReportWin32Error(ClassId(), IID_IURLCapture, static_cast<LONG>(error),
                                        L"Unexpected error connecting to URL")
                     : ReportSystemError(ClassId(), IID_IURLCapture, E_UNEXPECTED, L"Unexpected error connecting to URL");
    }
}

// What a request sends, in the ANSI code page.
struct URLCapture::RequestText {
    std::string agent, proxy, bypass, url, user, password, method, headers, body, proxyUser, proxyPassword;
    com::Bstr headersField;  // Headers as sent: a POST's form content type added
};

// Every text of the request exactly as the caller wrote it, or a refusal before anything
// is sent: a look-alike or default character would address another server, path or
// account (a full-width solidus as "/"), and a NUL would cut a text short.
HRESULT URLCapture::TakeRequestText(RequestText& text) {
    // Headers shows the added content type only once the request is open (ConnectSteps):
    // a refused Connect leaves the property as the caller set it.
    text.headersField = headers_;
    if (SameIgnoringCase(method_, L"POST") && headers_.View().find(L"Content-Type:") == std::wstring_view::npos)
        text.headersField = com::Bstr(win::ToWide(kFormContentType) + std::wstring(headers_.View()));
    const struct {
        const com::Bstr& field;
        const wchar_t* what;
        std::string& into;
    } names[] = {{agent_, L"AgentName", text.agent},       {proxyHost_, L"ProxyHost", text.proxy},
                 {proxyBypass_, L"ProxyBypass", text.bypass}, {url_, L"URL", text.url},
                 {userName_, L"UserName", text.user},      {password_, L"Password", text.password},
                 {method_, L"Method", text.method},        {text.headersField, L"Headers", text.headers},
                 {proxyUserName_, L"ProxyUserName", text.proxyUser},
                 {proxyPassword_, L"ProxyPassword", text.proxyPassword}};
    for (const auto& name : names) {
        std::optional<std::string> converted = ToAnsiName(name.field.View());
        if (!converted) return Error(NameRefusal(name.what, name.field.View()).c_str(), E_INVALIDARG);
        name.into = std::move(*converted);
    }
    // The body is bytes with its length: NULs are sent as they stand.
    std::optional<std::string> body = ToAnsiExact(postData_.View());
    if (!body) return Error(L"The PostData holds a character that the system code page cannot represent", E_INVALIDARG);
    text.body = std::move(*body);
    return S_OK;
}

HRESULT URLCapture::ConnectSteps(const WinInet& api, VARIANT_BOOL* connected) {
    RequestText text;
    const HRESULT refused = TakeRequestText(text);
    if (FAILED(refused)) return refused;
    const std::string& agent = text.agent;
    const std::string& proxy = text.proxy;
    const std::string& bypass = text.bypass;
    session_ = proxy.empty() ? api.InternetOpenA(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0)
                             : api.InternetOpenA(agent.c_str(), INTERNET_OPEN_TYPE_PROXY, proxy.c_str(),
                                                 bypass.empty() ? nullptr : bypass.c_str(), 0);
    if (!session_) return Win32Failure(L"Unable to initialize Win32 Internet API", GetLastError());
    DWORD timeout = static_cast<DWORD>(connectTimeout_);
    DWORD retries = static_cast<DWORD>(connectRetries_);
    DWORD backoff = static_cast<DWORD>(connectBackoff_);
    api.InternetSetOptionA(session_, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
    api.InternetSetOptionA(session_, INTERNET_OPTION_CONNECT_RETRIES, &retries, sizeof retries);
    api.InternetSetOptionA(session_, INTERNET_OPTION_CONNECT_BACKOFF, &backoff, sizeof backoff);

    // Taken apart in place (the parts point into the URL), so that a part longer than the
    // library's limits is refused rather than cut.
    const std::string& url = text.url;
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUserNameLength = parts.dwPasswordLength = 1;
    parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
    if (!api.InternetCrackUrlA(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
        return Win32Failure(L"Unable to parse URL", GetLastError());
    auto part = [](const char* text, DWORD length) { return text ? std::string(text, length) : std::string(); };
    const std::string scheme = part(parts.lpszScheme, parts.dwSchemeLength);
    const std::string host = part(parts.lpszHostName, parts.dwHostNameLength);
    std::string user = part(parts.lpszUserName, parts.dwUserNameLength);
    std::string password = part(parts.lpszPassword, parts.dwPasswordLength);
    const std::string object = part(parts.lpszUrlPath, parts.dwUrlPathLength) + part(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (user.empty() && !userName_.IsEmpty()) {
        user = text.user;
        password = text.password;
    }
    if (scheme.size() > kPartLimit || host.size() > kPartLimit || user.size() > kPartLimit ||
        password.size() > kPartLimit || parts.dwUrlPathLength > kPathLimit || parts.dwExtraInfoLength > kPathLimit)
        return Win32Failure(L"Unable to parse URL", ERROR_INSUFFICIENT_BUFFER);

    const DWORD service = _stricmp(scheme.c_str(), "ftp") == 0      ? INTERNET_SERVICE_FTP
                          : _stricmp(scheme.c_str(), "gopher") == 0 ? INTERNET_SERVICE_GOPHER
                                                                    : INTERNET_SERVICE_HTTP;
    connection_ = api.InternetConnectA(session_, host.c_str(), parts.nPort, nullptr, nullptr, service, 0, 0);
    if (!connection_) return Win32Failure(L"Can't connect to server", GetLastError());

    // No flag that skips the server certificate's checks: an https address is only
    // answered by a server that proves it is that address.
    DWORD flags = kRequestFlags;
    if (!allowCachedRead_) flags |= INTERNET_FLAG_RELOAD | INTERNET_FLAG_PRAGMA_NOCACHE;
    if (_stricmp(scheme.c_str(), "https") == 0) flags |= INTERNET_FLAG_SECURE;
    const char* accept[] = {"*/*", nullptr};
    request_ =
        api.HttpOpenRequestA(connection_, text.method.c_str(), object.c_str(), nullptr, nullptr, accept, flags, 0);
    if (!request_) return Win32Failure(L"Unable to open URL", GetLastError());
    if (text.headersField.View() != headers_.View()) headers_ = text.headersField;

    // The headers belong to the request handle, which every attempt sends again: added
    // once, or each retry would coalesce another copy of every value into them.
    const std::string& headers = text.headers;
    if (!headers.empty())
        api.HttpAddRequestHeadersA(request_, headers.c_str(), static_cast<DWORD>(headers.size()),
                                   HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON);
    const std::string& body = text.body;
    for (int attempt = 1;; ++attempt) {
        if (!api.HttpSendRequestA(request_, nullptr, 0, body.empty() ? nullptr : const_cast<char*>(body.data()),
                                  static_cast<DWORD>(body.size())))
            return Win32Failure(L"Unable to submit request", GetLastError());
        DWORD status = 0;
        DWORD size = sizeof status;
        api.HttpQueryInfoA(request_, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr);
        if (status != HTTP_STATUS_DENIED && status != HTTP_STATUS_PROXY_AUTH_REQ) {
            eof_ = false;
            *connected = VARIANT_TRUE;
            return S_OK;
        }
        const HRESULT hr = Authenticate(api, status, user, password, text);
        if (FAILED(hr)) return hr;
        char discard[1024];
        DWORD got = 0;
        while (api.InternetReadFile(request_, discard, sizeof discard, &got) && got > 0) {
        }
        if (attempt == kMaxAttempts) {
            Disconnect();
            return ReportSystemError(ClassId(), IID_IURLCapture, E_ACCESSDENIED,
                                     L"Access was denied (authorization failed 3 times)");
        }
    }
}

HRESULT URLCapture::Authenticate(const WinInet& api, DWORD status, const std::string& user,
                                 const std::string& password, const RequestText& text) {
    const bool page = status == HTTP_STATUS_DENIED;
    char challenge[64];
    DWORD index = 0;
    for (int guard = 0; guard < 64; ++guard) {  // the challenges are read, not used
        DWORD size = sizeof challenge;
        if (!api.HttpQueryInfoA(request_, page ? HTTP_QUERY_WWW_AUTHENTICATE : HTTP_QUERY_PROXY_AUTHENTICATE,
                                challenge, &size, &index))
            break;
    }
    const std::string& name = page ? user : text.proxyUser;
    const std::string& secret = page ? password : text.proxyPassword;
    if (name.empty() && secret.empty()) {
        Disconnect();
        return ReportSystemError(ClassId(), IID_IURLCapture, E_ACCESSDENIED,
                                 page ? L"Access was denied, valid authorization for page is required"
                                      : L"Access was denied, valid authorization for proxy is required");
    }
    api.InternetSetOptionA(connection_, page ? INTERNET_OPTION_USERNAME : INTERNET_OPTION_PROXY_USERNAME,
                           const_cast<char*>(name.c_str()), static_cast<DWORD>(name.size()));
    api.InternetSetOptionA(connection_, page ? INTERNET_OPTION_PASSWORD : INTERNET_OPTION_PROXY_PASSWORD,
                           const_cast<char*>(secret.c_str()), static_cast<DWORD>(secret.size()));
    return S_OK;
}

ResponseBuffer::Source URLCapture::Source() {
    return [this](char* bytes, std::size_t capacity, std::size_t& got) {
        DWORD read = 0;
        const BOOL ok = api_->InternetReadFile(request_, bytes, static_cast<DWORD>(capacity), &read);
        got = read;
        return ok != FALSE;
    };
}

HRESULT URLCapture::Deliver(const Piece& piece, BSTR* out, NullLine nullLine) {
    if (piece.failed) {
        // The bytes before the failure are not handed out as if the response were whole.
        return Win32Failure(L"Unexpected error reading from URL", GetLastError());
    }
    const std::string_view bytes(piece.bytes.c_str());  // up to a NUL byte
    if (!bytes.empty() && !(nullLine == NullLine::LoneLineFeed && bytes == "\n")) {
        const std::wstring text = win::ToWide(bytes);
        *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!*out) return E_OUTOFMEMORY;
    }
    if (piece.ended) Disconnect();
    return S_OK;
}

STDMETHODIMP URLCapture::ReadLine(BSTR* line) {
    if (!line) return MissingResult();
    *line = nullptr;
    isHtmlTag_ = false;
    if (!request_ || eof_) return NotConnected();
    return Deliver(kestrine::ReadLine(buffer_, Source()), line, NullLine::LoneLineFeed);
}

STDMETHODIMP URLCapture::ReadElement(BSTR* element) {
    if (!element) return MissingResult();
    *element = nullptr;
    const bool previousWasTag = isHtmlTag_;
    isHtmlTag_ = false;
    if (!request_ || eof_) return NotConnected();
    bool isTag = false;
    const Piece piece = kestrine::ReadElement(buffer_, Source(), previousWasTag, isTag);
    isHtmlTag_ = isTag;
    return Deliver(piece, element, NullLine::Empty);
}

STDMETHODIMP URLCapture::WriteToFile(BSTR path) {
    if (!path)
        return ReportSystemError(ClassId(), IID_IURLCapture, HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE),
                                 L"Missing required parameter");
    if (!request_ || eof_) return NotConnected();
    // Exactly the caller's path or no file at all: a look-alike would replace another
    // file (a full-width backslash and full stops as a real "..\" after a page checked
    // the wide text), and a NUL would cut the name ("x.asp" & Chr(0) & ".txt").
    const std::optional<std::string> converted = ToAnsiName(com::View(path));
    if (!converted) return Error(NameRefusal(L"path", com::View(path)).c_str(), E_INVALIDARG);
    const std::string& name = *converted;
    if (name.size() > 255) return Win32Failure(L"Could not create file!", ERROR_FILENAME_EXCED_RANGE);
    const ThreadErrorMode quiet(kFileErrorMode);
    const win::UniqueHandle file(
        CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return Win32Failure(L"Could not create file!", GetLastError());
    auto write = [&](const char* bytes, DWORD length) {
        DWORD written = 0;
        return WriteFile(file.Get(), bytes, length, &written, nullptr) && written == length;
    };
    // What earlier reads took into the buffer but did not hand out comes first.
    const std::string_view unread = buffer_.Unread();
    if (!unread.empty() && !write(unread.data(), static_cast<DWORD>(unread.size())))
        return Win32Failure(L"Error writing to file!", GetLastError());
    char bytes[ResponseBuffer::kSize];
    for (;;) {
        DWORD got = 0;
        if (!api_->InternetReadFile(request_, bytes, sizeof bytes, &got))
            return Win32Failure(L"Unexpected error reading from URL", GetLastError());
        if (got == 0) break;
        if (!write(bytes, got)) return Win32Failure(L"Error writing to file!", GetLastError());
    }
    Disconnect();
    return S_OK;
}

}  // namespace kestrine
