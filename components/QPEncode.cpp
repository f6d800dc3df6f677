/*
 * Both methods pass the string through one shared template, which the codec's direction selects,
 * with the ids of this class and interface.
 */
#include "QPEncode.h"

#include "QPCodec.h"
#include "TextCodecMember.h"

namespace kestrine {

STDMETHODIMP QPEncode::Encode(BSTR text, BSTR* encoded) {
    return RunTextCodec<Encoding<QPCodec>>(text, encoded, ClassId(), IID_IQPEncode);
}

STDMETHODIMP QPEncode::Decode(BSTR text, BSTR* decoded) {
    return RunTextCodec<Decoding<QPCodec>>(text, decoded, ClassId(), IID_IQPEncode);
}

}  // namespace kestrine
