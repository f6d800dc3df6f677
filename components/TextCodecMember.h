// The rules that the library's coding members follow: the Encode and Decode members
// around their codec (null and empty inputs, the exact ANSI bytes in and out), and the one
// way Encode, Decode, Crypto and MSCrypto turn what their work throws into error info.
#pragma once

#include "ByteText.h"
#include "ErrorReporting.h"

#include <com/Bstr.h>

#include <cstddef>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrine {

// A failure of a member's own, with the text and HRESULT it is reported with.
struct MemberFailure {
    std::wstring text;
    HRESULT hr;
};

// The ANSI bytes of exactly the caller's characters (NULs kept), or a MemberFailure that
// refuses the text: a default character would be encoded or encrypted as if the caller
// had written it.
inline std::string ExactBytes(std::wstring_view text) {
    std::optional<std::string> bytes = ToAnsiExact(text);
    if (!bytes) throw MemberFailure{kTextNotInCodePage, E_INVALIDARG};
    return std::move(*bytes);
}

// A pass phrase exactly as given, or a MemberFailure that refuses it: with default
// characters every Cyrillic or CJK pass phrase of one length would be the same key, and a
// NUL would cut it short.
inline std::string PassPhraseBytes(std::wstring_view key) {
    std::optional<std::string> bytes = ToAnsiName(key);
    if (!bytes) throw MemberFailure{NameRefusal(L"key", key), E_INVALIDARG};
    return std::move(*bytes);
}

// Runs `work()`; S_OK when it returns. A MemberFailure is reported as it stands, out of
// memory with `outOfMemory` and E_OUTOFMEMORY, anything else with `unknown` (a text or
// a string-table id) and E_FAIL; all for the class `clsid` on its interface `iid`.
template <class Unknown, class Work>
HRESULT RunCodingMember(REFCLSID clsid, REFIID iid, const wchar_t* outOfMemory, Unknown unknown, Work&& work) {
    try {
        work();
        return S_OK;
    } catch (const MemberFailure& e) {
        return ReportErrorInfo(clsid, e.text.c_str(), iid, e.hr);
    } catch (const std::bad_alloc&) {
        return ReportErrorInfo(clsid, outOfMemory, iid, E_OUTOFMEMORY);
    } catch (...) {
        return ReportErrorInfo(clsid, unknown, iid, E_FAIL);
    }
}

// The two directions of a streaming codec (Base64Codec, QPCodec), as RunTextCodec feeds
// them.
template <class Codec>
struct Encoding {
    static size_t Room(size_t size) { return Codec::EncodedRoom(size); }
    void Take(std::string_view bytes, std::string& out) { codec.Encode(bytes, out); }
    void Finish(std::string& out) { codec.FinishEncoding(out); }
    Codec codec;
};

template <class Codec>
struct Decoding {
    static size_t Room(size_t size) { return Codec::DecodedRoom(size); }
    void Take(std::string_view text, std::string& out) { codec.Decode(text, out); }
    void Finish(std::string&) { codec.FinishDecoding(); }
    Codec codec;
};

// Codes the exact ANSI bytes of `input` in `Direction` (Encoding<...> or Decoding<...>)
// into `result`; failures are reported for the class `clsid` on its interface `iid`.
// The text reaches the codec in pieces, with no copy of it whole: for a long text that
// copy, fresh memory written and read once, cost more than the coding.
template <class Direction>
HRESULT RunTextCodec(BSTR input, BSTR* result, REFCLSID clsid, REFIID iid) {
    if (!result) return E_POINTER;
    *result = nullptr;
    if (!input) return S_OK;
    return RunCodingMember(clsid, iid, L"Out of memory", L"Unknown error", [&] {
        const std::wstring_view text = com::View(input);
        std::string coded;
        if (!text.empty()) {
            Direction direction;
            coded.reserve(Direction::Room(text.size()));
            ExactAnsiPieces pieces(text);
            for (;;) {
                const std::optional<std::string_view> piece = pieces.Next();
                if (!piece) throw MemberFailure{kTextNotInCodePage, E_INVALIDARG};
                if (piece->empty()) break;
                direction.Take(*piece, coded);
            }
            direction.Finish(coded);
        }
        *result = coded.empty() ? SysAllocStringLen(L"", 0) : AllocBytesBstr(coded);
        if (!*result) throw std::bad_alloc();
    });
}

}  // namespace kestrine
