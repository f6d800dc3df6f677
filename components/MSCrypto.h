// MSCrypto: encrypts strings and files with the Windows CryptoAPI under a pass phrase or
// a session key wrapped for the key container's exchange key pair; Base64 Encode/Decode.
// An apartment class: no lock, and no CryptoAPI handle is kept between calls.
#pragma once

#include "Kestrine.h"
#include "KestrineObject.h"
#include "MSCryptoKey.h"

namespace kestrine {

class MSCrypto final : public KestrineObject<MSCrypto, IMSCrypto> {
public:
    static const CLSID& ClassId() { return CLSID_MSCrypto; }

    // IMSCrypto (<windows.h> renames EncryptFile and DecryptFile to their A forms here
    // and in the interface's header alike; the type library keeps the plain names).
    STDMETHODIMP Encrypt(BSTR text, BSTR key, BSTR* encrypted) override;
    STDMETHODIMP Decrypt(BSTR encrypted, BSTR key, BSTR* text) override;
    STDMETHODIMP Encode(BSTR text, BSTR* encoded) override;
    STDMETHODIMP Decode(BSTR text, BSTR* decoded) override;
    STDMETHODIMP EncryptFile(BSTR source, BSTR target, BSTR key, BOOL* succeeded) override;
    STDMETHODIMP DecryptFile(BSTR source, BSTR target, BSTR key, BOOL* succeeded) override;
    STDMETHODIMP Initialize(CryptoKeyset keyset, CryptoAlgorithm algorithm) override;
    STDMETHODIMP get_Keyset(CryptoKeyset* keyset) override;
    STDMETHODIMP put_Keyset(CryptoKeyset keyset) override;
    STDMETHODIMP get_Algorithm(CryptoAlgorithm* algorithm) override;
    STDMETHODIMP put_Algorithm(CryptoAlgorithm algorithm) override;
    STDMETHODIMP GenerateKey(BSTR* key) override;

private:
    CipherSettings Settings() const { return {algorithmId_, blockSize_, keyset_ == ckMachine}; }
    // Runs a member's work and turns its failures into error info.
    template <class Work>
    HRESULT Run(Work&& work);
    // The common start of the members that need Initialize: E_POINTER, a cleared result,
    // then the initialisation check.
    template <class Result>
    HRESULT Begin(Result* result, Result cleared);
    HRESULT CryptString(BSTR input, BSTR key, BSTR* result, bool encrypt);
    HRESULT CryptFile(BSTR source, BSTR target, BSTR key, BOOL* succeeded, bool encrypt);

    bool initialized_ = false;
    CryptoKeyset keyset_ = ckMachine;
    CryptoAlgorithm algorithm_ = caStream;
    ALG_ID algorithmId_ = CALG_RC4;
    DWORD blockSize_ = 1;
};

}  // namespace kestrine
