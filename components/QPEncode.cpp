#include "QPEncode.h"

#include "QPCodec.h"
#include "TextCodecMember.h"

namespace kestrine {

STDMETHODIMP QPEncode::Encode(BSTR text, BSTR* encoded) {
    return RunTextCodec(text, encoded, EncodeQuotedPrintable, ClassId(), IID_IQPEncode);
}

STDMETHODIMP QPEncode::Decode(BSTR text, BSTR* decoded) {
    return RunTextCodec(text, decoded, DecodeQuotedPrintable, ClassId(), IID_IQPEncode);
}

}  // namespace kestrine
