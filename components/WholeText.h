// One-call forms of the streaming codecs (Base64Codec, QPCodec) for a whole text.
#pragma once

#include <string>
#include <string_view>

namespace kestrine {

template <class Codec>
std::string EncodeWhole(std::string_view bytes) {
    Codec codec;
    std::string out;
    codec.Encode(bytes, out);
    codec.FinishEncoding(out);
    return out;
}

template <class Codec>
std::string DecodeWhole(std::string_view text) {
    Codec codec;
    std::string out;
    codec.Decode(text, out);
    codec.FinishDecoding();
    return out;
}

}  // namespace kestrine
