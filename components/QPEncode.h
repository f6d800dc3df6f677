// QPEncode: quoted-printable text of a script string's ANSI bytes, and back.
#pragma once

#include "Kestrine.h"
#include "KestrineObject.h"

namespace kestrine {

class QPEncode final : public KestrineObject<QPEncode, IQPEncode> {
public:
    static const CLSID& ClassId() { return CLSID_QPEncode; }

    // IQPEncode
    STDMETHODIMP Encode(BSTR text, BSTR* encoded) override;
    STDMETHODIMP Decode(BSTR text, BSTR* decoded) override;

protected:
    HRESULT FinalConstruct() override { return AggregateFreeThreadedMarshaler(); }
};

}  // namespace kestrine
