#include "Crypto.h"

#include "ByteText.h"
#include "PassphraseText.h"
#include "TextCodecMember.h"

#include <com/Bstr.h>
#include <win/Wipe.h>

#include <new>
#include <string>

namespace kestrine {
namespace {

// The text up to its first zero byte, as a new BSTR.
BSTR AllocCStringBstr(const std::string& text) { return AllocBytesBstr(std::string_view(text.c_str())); }

std::wstring_view UpToNul(std::wstring_view text) { return text.substr(0, text.find(L'\0')); }

std::string DecryptText(const std::string& text, const std::string& passphrase) {
    try {
        return DecryptPassphraseText(text, passphrase);
    } catch (const PassphraseTextError& e) {
        switch (e.kind) {
        case PassphraseTextError::kTooShort:
            throw MemberFailure{L"The encrypted text is too short to hold its salt and key check", E_INVALIDARG};
        case PassphraseTextError::kWrongKey:
            throw MemberFailure{L"The key does not fit the encrypted text", E_INVALIDARG};
        default:
            throw MemberFailure{L"The encrypted text is damaged", E_INVALIDARG};
        }
    }
}

}  // namespace

template <class Transform>
HRESULT Crypto::Transcode(BSTR input, BSTR key, BSTR* result, Transform&& transform) {
    if (!result) return E_POINTER;
    *result = nullptr;
    return RunCodingMember(ClassId(), IID_ICrypto, L"Out of memory", L"Unknown error", [&] {
        const std::wstring_view text = com::View(input);
        // Without a key nothing is encrypted or decrypted, and the text comes back exactly
        // as it was given (stored data relies on that); an empty text stays empty.
        if (text.empty() || SysStringLen(key) == 0) {
            const std::wstring_view kept = UpToNul(text);
            *result = SysAllocStringLen(kept.data(), static_cast<UINT>(kept.size()));
        } else {
            // Plain text and pass phrase are wiped from every copy made here (each string
            // is made in place: no temporary holds them).
            std::string input = ExactBytes(UpToNul(text));
            const win::WipeOnExit wipeInput(input);
            std::string passphrase = PassPhraseBytes(com::View(key));
            const win::WipeOnExit wipePassphrase(passphrase);
            std::string output = transform(input, passphrase);
            const win::WipeOnExit wipeOutput(output);
            *result = AllocCStringBstr(output);
        }
        if (!*result) throw std::bad_alloc();
    });
}

STDMETHODIMP Crypto::Encrypt(BSTR plain, BSTR key, BSTR* encrypted) {
    return Transcode(plain, key, encrypted, EncryptToPassphraseText);
}

STDMETHODIMP Crypto::Decrypt(BSTR encrypted, BSTR key, BSTR* plain) { return Transcode(encrypted, key, plain, DecryptText); }

STDMETHODIMP Crypto::GenerateKey(BSTR* key) {
    if (!key) return E_POINTER;
    *key = nullptr;
    return RunCodingMember(ClassId(), IID_ICrypto, L"Out of memory", L"Unknown error", [&] {
        std::string generated = GeneratePassphraseKey();
        const win::WipeOnExit wipeGenerated(generated);
        *key = AllocBytesBstr(generated);
        if (!*key) throw std::bad_alloc();
    });
}

}  // namespace kestrine
