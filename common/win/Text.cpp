#include "Text.h"

#include "Wipe.h"

#include <climits>

namespace win {

std::wstring ToWide(std::string_view text, UINT codePage) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int length = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<size_t>(needed), L'\0');
    if (needed > 0) MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), needed);
    return wide;
}

UINT ResolveCodePage(UINT codePage) {
    switch (codePage) {
        case CP_ACP: return GetACP();
        case CP_OEMCP: return GetOEMCP();
        case CP_THREAD_ACP: {
            // The thread locale's ANSI code page, as the conversion functions read it.
            UINT page = 0;
            if (GetLocaleInfoW(GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                               reinterpret_cast<LPWSTR>(&page), sizeof page / sizeof(wchar_t)) &&
                page != 0)
                return page;
            return GetACP();
        }
        default: return codePage;
    }
}

NarrowingFlags NoBestFitFlags(UINT codePage) {
    const UINT page = ResolveCodePage(codePage);
    const bool restricted = page == CP_UTF8 || page == CP_UTF7 || page == 54936 || page == 42 ||
                            (page >= 50220 && page <= 50229) || (page >= 57002 && page <= 57011);
    if (restricted) return {0, false};
    return {WC_NO_BEST_FIT_CHARS, true};
}

namespace {

// nullopt when WideCharToMultiByte fails; `usedDefault` (when given) tells whether a
// character had no counterpart.
std::optional<std::string> Narrow(std::wstring_view text, UINT codePage, DWORD flags, BOOL* usedDefault) {
    if (text.empty()) return std::string();
    if (text.size() > INT_MAX) return std::nullopt;
    const int length = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, usedDefault);
    if (needed <= 0) return std::nullopt;
    std::string bytes(static_cast<size_t>(needed), '\0');
    if (WideCharToMultiByte(codePage, flags, text.data(), length, bytes.data(), needed, nullptr, usedDefault) !=
        needed) {
        Wipe(bytes);  // it may hold part of a pass phrase
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::string ToMultiByte(std::wstring_view text, UINT codePage) {
    return Narrow(text, codePage, 0, nullptr).value_or(std::string());
}

std::optional<std::string> ToMultiByteNoBestFit(std::wstring_view text, UINT codePage) {
    const UINT page = ResolveCodePage(codePage);
    return Narrow(text, page, NoBestFitFlags(page).flags, nullptr);
}

std::optional<std::string> ToMultiByteExact(std::wstring_view text, UINT codePage) {
    const UINT page = ResolveCodePage(codePage);
    const NarrowingFlags how = NoBestFitFlags(page);
    BOOL usedDefault = FALSE;
    std::optional<std::string> bytes = Narrow(text, page, how.flags, how.defaultCharacterArguments ? &usedDefault : nullptr);
    if (!bytes) return std::nullopt;
    // Pass phrases and plain text come through here: the copies made of them are wiped
    // before they are freed, the bytes of a refused text among them.
    bool exact = !usedDefault;
    // Where the default-character report is not available, only a round trip shows
    // whether every character survived (a lone surrogate does not in UTF-8).
    if (exact && !how.defaultCharacterArguments) {
        std::wstring back = ToWide(*bytes, page);
        exact = back == text;
        SecureZeroMemory(back.data(), back.size() * sizeof(wchar_t));
    }
    if (!exact) {
        Wipe(*bytes);
        return std::nullopt;
    }
    return bytes;
}

namespace {

template <class Char>
bool EqualFoldingAscii(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    if (a.size() != b.size()) return false;
    const auto fold = [](Char c) { return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - 'a' + 'A') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

}  // namespace

bool EqualIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) { return EqualFoldingAscii(a, b); }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) { return EqualFoldingAscii(a, b); }

}  // namespace win
