// Crypto: encrypts a script string under a pass phrase into printable text and back,
// and makes random pass phrases. Keeps no state.
#pragma once

#include "Kestrine.h"
#include "KestrineObject.h"

namespace kestrine {

class Crypto final : public KestrineObject<Crypto, ICrypto> {
public:
    static const CLSID& ClassId() { return CLSID_Crypto; }

    // ICrypto
    STDMETHODIMP Encrypt(BSTR plain, BSTR key, BSTR* encrypted) override;
    STDMETHODIMP Decrypt(BSTR encrypted, BSTR key, BSTR* plain) override;
    STDMETHODIMP GenerateKey(BSTR* key) override;

protected:
    HRESULT FinalConstruct() override { return AggregateFreeThreadedMarshaler(); }

private:
    // The common steps of Encrypt and Decrypt around `transform(text, passphrase)`.
    template <class Transform>
    HRESULT Transcode(BSTR input, BSTR key, BSTR* result, Transform&& transform);
};

}  // namespace kestrine
