// Base64Encode: Base64 text of a script string's ANSI bytes, and back.
#pragma once

#include "Kestrine.h"
#include "KestrineObject.h"

namespace kestrine {

class Base64Encode final : public KestrineObject<Base64Encode, IBase64Encode> {
public:
    static const CLSID& ClassId() { return CLSID_Base64Encode; }

    // IBase64Encode
    STDMETHODIMP Encode(BSTR text, BSTR* encoded) override;
    STDMETHODIMP Decode(BSTR text, BSTR* decoded) override;

protected:
    HRESULT FinalConstruct() override { return AggregateFreeThreadedMarshaler(); }
};

}  // namespace kestrine
