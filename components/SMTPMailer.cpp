#include "SMTPMailer.h"

#include "ByteText.h"
#include "SmtpMessage.h"
#include "SocketConnection.h"
#include "StringProperty.h"

#include <com/Variant.h>

#include <optional>
#include <string_view>
#include <utility>

namespace kestrine {
namespace {

constexpr std::uint16_t kSmtpPort = 25;
const wchar_t kNoHost[] = L"An SMTP host must be specified";
const wchar_t kLineBreak[] = L"A sender, subject or recipient must not contain a line break";
const wchar_t kNotText[] = L"A recipient cannot be converted to text";
const wchar_t kFailed[] = L"E-mail message failed to send";

bool Accepted(int digit) { return digit >= 1 && digit <= 3; }

// The list's text form ("" for a list that was never created or cannot give it);
// nothing when the code page cannot hold it exactly. Memory that runs out for it throws:
// the message is not sent with a blank header.
std::optional<std::string> TextForm(IList* list) {
    if (!list) return std::string();
    BSTR text = nullptr;
    if (FAILED(com::ThrowIfOutOfMemory(list->get_AsString(&text)))) return std::string();
    const com::Bstr owned = com::Bstr::Attach(text);
    return ToAnsiName(owned.View());
}

}  // namespace

// A snapshot of what one Send sends, taken before the connection opens.
struct SMTPMailer::Envelope {
    std::string host;
    std::string from;
    std::vector<std::string> recipients;  // To, Cc, Bcc in this order
    smtp::MessageText message;
};

HRESULT SMTPMailer::GetString(const com::Bstr& field, BSTR* out) {
    win::Lock lock(section_);
    return CopyStringOut(field, out);
}

HRESULT SMTPMailer::PutString(com::Bstr& field, BSTR value) {
    win::Lock lock(section_);
    return StoreStringCopy(field, value);
}

// A list that cannot be created leaves the result null, unless memory ran out for it.
HRESULT SMTPMailer::ListOrCreate(com::ComPtr<IList>& list, com::ComPtr<IList>& result) {
    win::Lock lock(section_);
    HRESULT hr = S_OK;
    if (!list) hr = CoCreateInstance(CLSID_List, nullptr, CLSCTX_ALL, IID_IList, list.PutVoid());
    result = list;
    return hr == E_OUTOFMEMORY ? OutOfMemory() : S_OK;
}

HRESULT SMTPMailer::GetList(com::ComPtr<IList>& list, IList** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    com::ComPtr<IList> result;
    const HRESULT hr = ListOrCreate(list, result);
    *out = result.Detach();
    return hr;
}

STDMETHODIMP SMTPMailer::get_Host(BSTR* host) { return GetString(host_, host); }
STDMETHODIMP SMTPMailer::put_Host(BSTR host) { return PutString(host_, host); }
STDMETHODIMP SMTPMailer::get_From(BSTR* from) { return GetString(from_, from); }
STDMETHODIMP SMTPMailer::put_From(BSTR from) { return PutString(from_, from); }
STDMETHODIMP SMTPMailer::get_To(IList** to) { return GetList(to_, to); }
STDMETHODIMP SMTPMailer::get_Cc(IList** cc) { return GetList(cc_, cc); }
STDMETHODIMP SMTPMailer::get_Bcc(IList** bcc) { return GetList(bcc_, bcc); }
STDMETHODIMP SMTPMailer::get_Subject(BSTR* subject) { return GetString(subject_, subject); }
STDMETHODIMP SMTPMailer::put_Subject(BSTR subject) { return PutString(subject_, subject); }
STDMETHODIMP SMTPMailer::get_Body(BSTR* body) { return GetString(body_, body); }
STDMETHODIMP SMTPMailer::put_Body(BSTR body) { return PutString(body_, body); }
STDMETHODIMP SMTPMailer::get_BodyMIMEType(BSTR* type) { return GetString(bodyType_, type); }
STDMETHODIMP SMTPMailer::put_BodyMIMEType(BSTR type) { return PutString(bodyType_, type); }

STDMETHODIMP SMTPMailer::get_Importance(short* importance) {
    if (!importance) return E_POINTER;
    win::Lock lock(section_);
    *importance = importance_;
    return S_OK;
}

STDMETHODIMP SMTPMailer::put_Importance(short importance) {
    win::Lock lock(section_);
    importance_ = importance;
    return S_OK;
}

HRESULT SMTPMailer::TakeRecipients(IList* list, std::vector<std::string>& recipients) {
    if (!list) return S_OK;
    LONG count = 0;
    HRESULT hr = list->get_Count(&count);
    if (FAILED(hr)) return hr;
    for (LONG i = 1; i <= count; ++i) {
        com::Variant item;
        hr = list->get_Item(i, &item);
        if (FAILED(hr)) return hr;
        com::Variant text;
        hr = text.ChangeToString(item);
        if (FAILED(hr)) return Error(kNotText, hr);
        std::optional<std::string> address = ToAnsiName(com::View(text.bstrVal));
        if (!address) return Refused(L"recipient address", com::View(text.bstrVal));
        recipients.push_back(std::move(*address));
    }
    return S_OK;
}

HRESULT SMTPMailer::Refused(const wchar_t* what, std::wstring_view text) const {
    return Error(NameRefusal(what, text).c_str(), E_INVALIDARG);
}

// Every text is sent exactly as the caller wrote it or the message is refused before
// any connection: a look-alike or default character in a host or address would deliver
// to another server or mailbox (an A with a macron as a plain A), and a NUL would cut it.
HRESULT SMTPMailer::PrepareEnvelope(Envelope& envelope) {
    com::ComPtr<IList> to, cc, bcc;
    {
        win::Lock lock(section_);
        const struct {
            const com::Bstr& field;
            const wchar_t* what;
            std::string& into;
        } texts[] = {{host_, L"SMTP host", envelope.host},
                     {from_, L"sender", envelope.from},
                     {subject_, L"subject", envelope.message.subject}};
        for (const auto& text : texts) {
            std::optional<std::string> converted = ToAnsiName(text.field.View());
            if (!converted) return Refused(text.what, text.field.View());
            text.into = std::move(*converted);
        }
        std::optional<std::string> body = ToAnsiExact(body_.View());
        if (!body) return Error(L"The body holds a character that the system code page cannot represent", E_INVALIDARG);
        envelope.message.body = std::move(*body);
        to = to_;
        cc = cc_;
        bcc = bcc_;
    }
    envelope.message.from = envelope.from;
    for (IList* list : {to.Get(), cc.Get(), bcc.Get()}) {
        const HRESULT hr = TakeRecipients(list, envelope.recipients);
        if (FAILED(hr)) return hr;
    }
    std::optional<std::string> toHeader = TextForm(to.Get());
    std::optional<std::string> ccHeader = TextForm(cc.Get());
    if (!toHeader || !ccHeader) return Error(L"A recipient list's text cannot be sent exactly", E_INVALIDARG);
    envelope.message.to = std::move(*toHeader);
    envelope.message.cc = std::move(*ccHeader);
    return S_OK;
}

STDMETHODIMP SMTPMailer::Send(BSTR from, BSTR to, BSTR subject, BSTR body) {
    return Trapped([&]() -> HRESULT {
        HRESULT hr = S_OK;
        if (SysStringLen(from) && FAILED(hr = put_From(from))) return hr;
        if (SysStringLen(subject) && FAILED(hr = put_Subject(subject))) return hr;
        if (SysStringLen(body) && FAILED(hr = put_Body(body))) return hr;
        if (SysStringLen(to)) {
            com::ComPtr<IList> list;
            if (FAILED(hr = ListOrCreate(to_, list))) return hr;
            if (!list) return Error(kFailed, E_FAIL);
            if (FAILED(hr = list->put_AsString(to))) return hr;
        }

        Envelope envelope;
        if (FAILED(hr = PrepareEnvelope(envelope))) return hr;
        if (envelope.host.find_first_not_of(' ') == std::string::npos) return Error(kNoHost, E_INVALIDARG);
        // Every value that becomes part of a command or header line: a line break in any
        // of them would let the caller's text add commands or headers of its own.
        bool broken = smtp::HasLineBreak(envelope.from) || smtp::HasLineBreak(envelope.message.subject) ||
                      smtp::HasLineBreak(envelope.message.to) || smtp::HasLineBreak(envelope.message.cc);
        for (const std::string& recipient : envelope.recipients) broken = broken || smtp::HasLineBreak(recipient);
        if (broken) return Error(kLineBreak, E_INVALIDARG);

        SocketConnection connection;
        int digit = connection.Connect(envelope.host, kSmtpPort) ? connection.ReadReply() : 0;
        if (Accepted(digit)) {
            connection.SendLine("HELO computer");
            digit = connection.ReadReply();
        }
        if (Accepted(digit)) {
            connection.SendLine("MAIL FROM: <" + envelope.from + ">");
            digit = connection.ReadReply();
        }
        if (Accepted(digit)) {
            for (const std::string& recipient : envelope.recipients) {
                connection.SendLine("RCPT TO: <" + recipient + ">");
                connection.ReadReply();  // a refused recipient does not stop the others
            }
            connection.SendLine("DATA");
            digit = connection.ReadReply();
        }
        // Only a server that asked for the data (3xx to DATA) and then took it (2xx after
        // the end of data) has the message: a 2xx to DATA itself took nothing.
        bool delivered = false;
        if (digit == 3) {
            digit = connection.Send(smtp::MessageData(envelope.message)) ? connection.ReadReply() : 0;
            delivered = digit == 2;
        }
        connection.SendLine("QUIT");
        connection.Close();
        return delivered ? S_OK : Error(kFailed, E_FAIL);
    });
}

}  // namespace kestrine
