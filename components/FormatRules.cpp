/*
 * Turns VARIANT values into text and prepares text for SQL, HTML attributes and the ANSI code
 * page. The functions build on each other: the SQL forms use DoubleApostrophes and QuoteEscape
 * uses ReplaceAll. The only shared state is the replaceable narrowing function that AnsiText
 * calls.
 */
#include "FormatRules.h"

#include "ByteText.h"

#include <atomic>

#include <com/Bstr.h>
#include <com/Variant.h>
#include <win/Text.h>

namespace kestrine {

bool TryValueText(const VARIANT& value, std::wstring& text) {
    // Cleared first, so that a failure leaves an empty text; ValueText relies on this when it
    // ignores the answer.
    text.clear();
    com::Variant copy;
    if (FAILED(copy.CopyFrom(value))) return false;
    if (copy.vt != VT_BSTR) {
        com::Variant converted;
        if (FAILED(converted.ChangeToString(copy))) return false;
        copy.Swap(converted);
    }
    text.assign(com::View(copy.bstrVal));
    return true;
}

std::wstring ValueText(const VARIANT& value) {
    std::wstring text;
    TryValueText(value, text);
    return text;
}

std::wstring InvariantValueText(const VARIANT& value) {
    com::Variant copy;
    if (FAILED(copy.CopyFrom(value))) return {};
    if (copy.vt == VT_BSTR) return std::wstring(com::View(copy.bstrVal));
    com::Variant converted;
    // With the invariant locale 1.5 becomes "1.5" even where the user's locale writes "1,5".
    const HRESULT hr = VariantChangeTypeEx(&converted, &copy, LOCALE_INVARIANT, 0, VT_BSTR);
    if (FAILED(com::ThrowIfOutOfMemory(hr))) return {};
    return std::wstring(com::View(converted.bstrVal));
}

namespace {

std::optional<std::string> NarrowWithoutBestFit(std::wstring_view text) { return win::ToMultiByteNoBestFit(text); }

// Atomic, so that a replacement can take place while other threads are converting.
std::atomic<AnsiNarrowing> ansiNarrowing{&NarrowWithoutBestFit};

}  // namespace

AnsiNarrowing ReplaceAnsiNarrowing(AnsiNarrowing narrowing) {
    return ansiNarrowing.exchange(narrowing ? narrowing : &NarrowWithoutBestFit);
}

std::wstring AnsiText(std::wstring_view text) {
    const std::optional<std::string> bytes = ansiNarrowing.load()(text);
    if (!bytes) throw AnsiConversionError();
    return win::ToWide(*bytes);
}

std::wstring ExactAnsiText(std::wstring_view text) {
    const std::optional<std::string> bytes = ToAnsiName(text);
    // The search only finds out the reason for the refusal, a NUL or a character without a
    // counterpart.
    if (!bytes) throw AnsiConversionError(text.find(L'\0') != std::wstring_view::npos);
    return win::ToWide(*bytes);
}

std::wstring DoubleApostrophes(std::wstring_view text) {
    std::wstring doubled;
    doubled.reserve(text.size() + 8);
    for (const wchar_t c : text) {
        doubled += c;
        if (c == L'\'') doubled += c;
    }
    return doubled;
}

std::wstring ReplaceAll(std::wstring_view text, std::wstring_view search, std::wstring_view replace) {
    // An empty search text would match at the same place forever.
    if (search.empty()) return std::wstring(text);
    std::wstring result;
    size_t from = 0;
    for (size_t at = text.find(search); at != std::wstring_view::npos; at = text.find(search, from)) {
        result.append(text.substr(from, at - from));
        result.append(replace);
        // Continues behind the match: "aa" replaced by "b" in "aaa" gives "ba".
        from = at + search.size();
    }
    result.append(text.substr(from));
    return result;
}

std::wstring QuoteEscape(std::wstring_view text) { return ReplaceAll(text, L"\"", L"&quot;"); }

// For example, O'Neil becomes 'O''Neil'.
std::wstring SqlQuoted(std::wstring_view text, bool nullAllowed) {
    if (text.empty() && nullAllowed) return L"null";
    return L"'" + DoubleApostrophes(text) + L"'";
}

std::wstring SqlBare(std::wstring_view text, bool nullAllowed) {
    if (text.empty() && nullAllowed) return L"null";
    return DoubleApostrophes(text);
}

}  // namespace kestrine
