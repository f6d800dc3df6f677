#include "ByteText.h"

#include <win/Text.h>

#include <climits>

namespace kestrine {

std::string ToAnsiBytes(std::wstring_view text) { return win::ToMultiByteNoBestFit(text).value_or(std::string()); }

std::string ToAnsiCString(std::wstring_view text) {
    const size_t end = text.find(L'\0');
    return ToAnsiBytes(end == std::wstring_view::npos ? text : text.substr(0, end));
}

std::optional<std::string> ToAnsiExact(std::wstring_view text) { return win::ToMultiByteExact(text); }

std::optional<std::string> ToAnsiName(std::wstring_view text) {
    if (text.find(L'\0') != std::wstring_view::npos) return std::nullopt;
    return win::ToMultiByteExact(text);
}

std::wstring NameRefusal(std::wstring_view what, std::wstring_view text) {
    std::wstring refusal = L"The ";
    refusal += what;
    refusal += text.find(L'\0') != std::wstring_view::npos
                   ? L" holds a NUL character"
                   : L" holds a character that the system code page cannot represent";
    return refusal;
}

BSTR AllocBytesBstr(std::string_view bytes) {
    if (bytes.size() > INT_MAX / 2) return nullptr;
    const int length = static_cast<int>(bytes.size());
    const int needed = length ? MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0) : 0;
    if (length && needed <= 0) return nullptr;
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(needed));
    if (result && needed) MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, result, needed);
    return result;
}

}  // namespace kestrine
