/*
 * Runs both script members through RunTextCodec, which gets Base64Codec wrapped for the direction
 * wanted and the class and interface identifiers.
 */
#include "Base64Encode.h"

#include "Base64Codec.h"
#include "TextCodecMember.h"

namespace kestrine {

STDMETHODIMP Base64Encode::Encode(BSTR text, BSTR* encoded) {
    return RunTextCodec<Encoding<Base64Codec>>(text, encoded, ClassId(), IID_IBase64Encode);
}

STDMETHODIMP Base64Encode::Decode(BSTR text, BSTR* decoded) {
    return RunTextCodec<Decoding<Base64Codec>>(text, decoded, ClassId(), IID_IBase64Encode);
}

}  // namespace kestrine
