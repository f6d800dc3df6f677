#include "Base64Encode.h"

#include "Base64Codec.h"
#include "TextCodecMember.h"

namespace kestrine {

STDMETHODIMP Base64Encode::Encode(BSTR text, BSTR* encoded) {
    return RunTextCodec(text, encoded, EncodeBase64, ClassId(), IID_IBase64Encode);
}

STDMETHODIMP Base64Encode::Decode(BSTR text, BSTR* decoded) {
    return RunTextCodec(text, decoded, DecodeBase64, ClassId(), IID_IBase64Encode);
}

}  // namespace kestrine
