// SMTPMailer: sends one plain e-mail message per Send to an SMTP server on port 25, over
// a connection of its own that lasts for that call.
#pragma once

#include "Kestrine.h"
#include "KestrineObject.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <win/CriticalSection.h>

#include <string>
#include <string_view>
#include <vector>

namespace kestrine {

// Keeps host, sender, subject, body, body type, importance and recipient lists between calls,
// while Send also takes a sender, recipient, subject and body as arguments.
class SMTPMailer final : public KestrineObject<SMTPMailer, ISMTPMailer> {
public:
    static const CLSID& ClassId() { return CLSID_SMTPMailer; }

    // ISMTPMailer
    STDMETHODIMP get_Host(BSTR* host) override;
    STDMETHODIMP put_Host(BSTR host) override;
    STDMETHODIMP get_From(BSTR* from) override;
    STDMETHODIMP put_From(BSTR from) override;
    STDMETHODIMP get_To(IList** to) override;
    STDMETHODIMP get_Cc(IList** cc) override;
    STDMETHODIMP get_Bcc(IList** bcc) override;
    STDMETHODIMP get_Subject(BSTR* subject) override;
    STDMETHODIMP put_Subject(BSTR subject) override;
    STDMETHODIMP get_Body(BSTR* body) override;
    STDMETHODIMP put_Body(BSTR body) override;
    STDMETHODIMP get_BodyMIMEType(BSTR* type) override;
    STDMETHODIMP put_BodyMIMEType(BSTR type) override;
    STDMETHODIMP get_Importance(short* importance) override;
    STDMETHODIMP put_Importance(short importance) override;
    STDMETHODIMP Send(BSTR from, BSTR to, BSTR subject, BSTR body) override;

protected:
    // With the free-threaded marshaler aggregated, other apartments in the process get direct
    // pointers, so calls can arrive on several threads at once and the object must do its own
    // locking.
    HRESULT FinalConstruct() override { return AggregateFreeThreadedMarshaler(); }

private:
    // Declared by name alone, which is enough for the reference PrepareEnvelope takes; its layout
    // can change without touching this header.
    struct Envelope;

    // The field is a parameter, so one body can serve several string properties.
    HRESULT GetString(const com::Bstr& field, BSTR* out);
    HRESULT PutString(com::Bstr& field, BSTR value);
    HRESULT GetList(com::ComPtr<IList>& list, IList** out);
    HRESULT ListOrCreate(com::ComPtr<IList>& list, com::ComPtr<IList>& result);
    HRESULT TakeRecipients(IList* list, std::vector<std::string>& recipients);
    HRESULT PrepareEnvelope(Envelope& envelope);
    HRESULT Refused(const wchar_t* what, std::wstring_view text) const;

    win::CriticalSection section_;
    // A new object points at the local machine until put_Host names another server.
    com::Bstr host_{L"127.0.0.1"};
    com::Bstr from_;
    com::Bstr subject_;
    com::Bstr body_;
    com::Bstr bodyType_{L"text/plain"};
    short importance_ = 1;
    // All three lists start as null pointers, so code that reads them must allow for a list that
    // does not exist yet.
    com::ComPtr<IList> to_;
    com::ComPtr<IList> cc_;
    com::ComPtr<IList> bcc_;
};

}  // namespace kestrine
