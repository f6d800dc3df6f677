#include "ByteText.h"

#include <win/Text.h>

#include <algorithm>
#include <climits>

namespace kestrine {
namespace {

// ASCII (NUL included) is the same in every ANSI code page: such text converts unit for
// unit, without the system's passes over it. One branch-free pass decides.
template <class Unit>
bool AllAscii(const Unit* units, size_t count) {
    unsigned combined = 0;
    for (size_t i = 0; i < count; ++i) combined |= static_cast<unsigned>(units[i]);
    return combined < 0x80;
}

}  // namespace

std::string ToAnsiBytes(std::wstring_view text) { return win::ToMultiByteNoBestFit(text).value_or(std::string()); }

std::string ToAnsiCString(std::wstring_view text) {
    const size_t end = text.find(L'\0');
    return ToAnsiBytes(end == std::wstring_view::npos ? text : text.substr(0, end));
}

std::optional<std::string> ToAnsiExact(std::wstring_view text) {
    if (AllAscii(text.data(), text.size())) return std::string(text.begin(), text.end());
    return win::ToMultiByteExact(text);
}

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
    if (AllAscii(bytes.data(), bytes.size())) {
        BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(bytes.size()));
        if (result) std::copy(bytes.begin(), bytes.end(), result);
        return result;
    }
    const int length = static_cast<int>(bytes.size());
    const int needed = length ? MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0) : 0;
    if (length && needed <= 0) return nullptr;
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(needed));
    if (result && needed) MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, result, needed);
    return result;
}

}  // namespace kestrine
