#include "MSCrypto.h"

#include "Base64Codec.h"
#include "ByteText.h"
#include "MSCryptoFormat.h"
#include "TextCodecMember.h"

#include <new>

namespace kestrine {

template <class Work>
HRESULT MSCrypto::Run(Work&& work) {
    try {
        work();
        return S_OK;
    } catch (const MSCryptoError& e) {
        return Error(e.text.c_str(), e.hr);
    } catch (const std::bad_alloc&) {
        return Error(L"Out of memory!", E_OUTOFMEMORY);
    } catch (...) {
        return Error(IDS_UNRECOGNIZED_EXCEPTION, E_FAIL);
    }
}

template <class Result>
HRESULT MSCrypto::Begin(Result* result, Result cleared) {
    if (!result) return E_POINTER;
    *result = cleared;
    return initialized_ ? S_OK : Error(L"Initialize has not been called!", E_FAIL);
}

HRESULT MSCrypto::CryptString(BSTR input, BSTR key, BSTR* result, bool encrypt) {
    const HRESULT hr = Begin<BSTR>(result, nullptr);
    if (FAILED(hr) || !input) return hr;
    return Run([&] {
        std::string bytes;
        if (SysStringLen(input) != 0) {
            // Plain text ends at its first NUL; cipher text is bytes, zero bytes included.
            const std::string passphrase = ToAnsiCString(com::View(key));
            bytes = encrypt ? EncryptString(Settings(), ToAnsiCString(com::View(input)), passphrase)
                            : DecryptString(Settings(), ToAnsiBytes(com::View(input)), passphrase);
        }
        *result = bytes.empty() ? SysAllocStringLen(L"", 0) : AllocBytesBstr(bytes);
        if (!*result) throw std::bad_alloc();
    });
}

STDMETHODIMP MSCrypto::Encrypt(BSTR text, BSTR key, BSTR* encrypted) { return CryptString(text, key, encrypted, true); }

STDMETHODIMP MSCrypto::Decrypt(BSTR encrypted, BSTR key, BSTR* text) { return CryptString(encrypted, key, text, false); }

STDMETHODIMP MSCrypto::Encode(BSTR text, BSTR* encoded) {
    return RunTextCodec(text, encoded, EncodeBase64, ClassId(), IID_IMSCrypto);
}

STDMETHODIMP MSCrypto::Decode(BSTR text, BSTR* decoded) {
    return RunTextCodec(text, decoded, DecodeBase64, ClassId(), IID_IMSCrypto);
}

HRESULT MSCrypto::CryptFile(BSTR source, BSTR target, BSTR key, VARIANT_BOOL* succeeded, bool encrypt) {
    const HRESULT hr = Begin<VARIANT_BOOL>(succeeded, VARIANT_FALSE);
    if (FAILED(hr)) return hr;
    return Run([&] {
        const std::string from = ToAnsiCString(com::View(source));
        const std::string to = ToAnsiCString(com::View(target));
        const std::string passphrase = ToAnsiCString(com::View(key));
        if (encrypt)
            EncryptFileContents(Settings(), from, to, passphrase);
        else
            DecryptFileContents(Settings(), from, to, passphrase);
        *succeeded = VARIANT_TRUE;
    });
}

STDMETHODIMP MSCrypto::EncryptFile(BSTR source, BSTR target, BSTR key, VARIANT_BOOL* succeeded) {
    return CryptFile(source, target, key, succeeded, true);
}

STDMETHODIMP MSCrypto::DecryptFile(BSTR source, BSTR target, BSTR key, VARIANT_BOOL* succeeded) {
    return CryptFile(source, target, key, succeeded, false);
}

STDMETHODIMP MSCrypto::Initialize(CryptoKeyset keyset, CryptoAlgorithm algorithm) {
    initialized_ = false;
    put_Keyset(keyset);
    put_Algorithm(algorithm);
    return Run([&] {
        PrepareKeyContainer(keyset_ == ckMachine);
        initialized_ = true;
    });
}

STDMETHODIMP MSCrypto::get_Keyset(CryptoKeyset* keyset) {
    if (!keyset) return E_POINTER;
    *keyset = keyset_;
    return S_OK;
}

STDMETHODIMP MSCrypto::put_Keyset(CryptoKeyset keyset) {
    // Another keyset holds other key pairs: Initialize must prepare it first.
    if (initialized_ && keyset != keyset_) initialized_ = false;
    keyset_ = keyset;
    return S_OK;
}

STDMETHODIMP MSCrypto::get_Algorithm(CryptoAlgorithm* algorithm) {
    if (!algorithm) return E_POINTER;
    *algorithm = algorithm_;
    return S_OK;
}

STDMETHODIMP MSCrypto::put_Algorithm(CryptoAlgorithm algorithm) {
    algorithm_ = algorithm;
    if (algorithm == caStream) {
        algorithmId_ = CALG_RC4;
        blockSize_ = 1;
    } else if (algorithm == caBlock) {
        algorithmId_ = CALG_RC2;
        blockSize_ = 8;
    }
    return S_OK;
}

STDMETHODIMP MSCrypto::GenerateKey(BSTR* key) {
    const HRESULT hr = Begin<BSTR>(key, nullptr);
    if (FAILED(hr)) return hr;
    return Run([&] {
        const CipherKey session = CipherKey::NewSessionKey(Settings());
        *key = AllocBytesBstr(session.Blob());
        if (!*key) throw std::bad_alloc();
    });
}

}  // namespace kestrine
