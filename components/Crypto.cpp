#include "Crypto.h"

#include "ByteText.h"

#include <com/Bstr.h>
#include "PassphraseText.h"

#include <new>
#include <string>

namespace kestrine {
namespace {

// The text up to its first zero byte, as a new BSTR.
BSTR AllocCStringBstr(const std::string& text) { return AllocBytesBstr(std::string_view(text.c_str())); }

}  // namespace

template <class Transform>
HRESULT Crypto::Transcode(BSTR input, BSTR key, BSTR* result, Transform&& transform) {
    if (!result) return E_POINTER;
    *result = nullptr;
    try {
        const std::string text = ToAnsiCString(com::View(input));
        // Without a key nothing is encrypted or decrypted: stored data relies on that.
        const std::string passphrase = ToAnsiCString(com::View(key));
        *result = AllocCStringBstr(text.empty() || passphrase.empty() ? text : transform(text, passphrase));
        if (!*result) throw std::bad_alloc();
        return S_OK;
    } catch (const PassphraseTextError& e) {
        return Error(e.wrongKey ? L"The key does not fit the encrypted text" : L"The encrypted text is damaged",
                     E_INVALIDARG);
    } catch (const std::bad_alloc&) {
        return Error(L"Out of memory", E_OUTOFMEMORY);
    } catch (...) {
        return Error(L"Unknown error", E_FAIL);
    }
}

STDMETHODIMP Crypto::Encrypt(BSTR plain, BSTR key, BSTR* encrypted) {
    return Transcode(plain, key, encrypted, EncryptToPassphraseText);
}

STDMETHODIMP Crypto::Decrypt(BSTR encrypted, BSTR key, BSTR* plain) {
    return Transcode(encrypted, key, plain, DecryptPassphraseText);
}

STDMETHODIMP Crypto::GenerateKey(BSTR* key) {
    if (!key) return E_POINTER;
    *key = nullptr;
    try {
        *key = AllocBytesBstr(GeneratePassphraseKey());
        if (!*key) throw std::bad_alloc();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return Error(L"Out of memory", E_OUTOFMEMORY);
    } catch (...) {
        return Error(L"Unknown error", E_FAIL);
    }
}

}  // namespace kestrine
