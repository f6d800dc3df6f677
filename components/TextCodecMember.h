// The rules that the library's coding members follow: the Encode and Decode members
// around their codec (null and empty inputs, the exact ANSI bytes in and out), and the one
// way Encode, Decode, Crypto and MSCrypto turn what their work throws into error info.
#pragma once

#include "ByteText.h"
#include "ErrorReporting.h"

#include <com/Bstr.h>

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

// `transform(const std::string&) -> std::string` does the coding; failures are reported
// for the class `clsid` on its interface `iid`.
template <class Transform>
HRESULT RunTextCodec(BSTR input, BSTR* result, Transform&& transform, REFCLSID clsid, REFIID iid) {
    if (!result) return E_POINTER;
    *result = nullptr;
    if (!input) return S_OK;
    return RunCodingMember(clsid, iid, L"Out of memory", L"Unknown error", [&] {
        const std::string bytes = ExactBytes(com::View(input));
        const std::string coded = bytes.empty() ? std::string() : transform(bytes);
        *result = coded.empty() ? SysAllocStringLen(L"", 0) : AllocBytesBstr(coded);
        if (!*result) throw std::bad_alloc();
    });
}

}  // namespace kestrine
