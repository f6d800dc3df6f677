/*
 * Converts between UTF-16 text and ANSI bytes, either with default characters for what the code
 * page lacks or exactly, with an empty optional as refusal. ToAnsiExact, ExactAnsiPieces and
 * AllocBytesBstr first try a plain ASCII copy and turn to the system's conversion only when that
 * fails. The refusal functions word the error for a text that was turned down.
 */
#include "ByteText.h"

#include <win/Text.h>
#include <win/Wipe.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace kestrine {
namespace {

// ASCII (NUL included) is the same in every ANSI code page: such text converts unit for
// unit, without the system's passes over it. Copies the units into `out` (room for
// `count`) in the same pass that checks them; false when one is not ASCII.
template <class From, class To>
bool CopyIfAscii(const From* units, size_t count, To* out) {
    unsigned combined = 0;
    for (size_t i = 0; i < count; ++i) {
        const unsigned unit = static_cast<unsigned>(units[i]);
        // One unit of 0x80 or more leaves a high bit set: 0x41 | 0xE9 is 0xE9, so the test after
        // the loop fails. By then `out` holds truncated units and must be discarded.
        combined |= unit;
        out[i] = static_cast<To>(unit);
    }
    return combined < 0x80;
}

}  // namespace

std::string ToAnsiBytes(std::wstring_view text) { return win::ToMultiByteNoBestFit(text).value_or(std::string()); }

std::string ToAnsiCString(std::wstring_view text) {
    const size_t end = text.find(L'\0');
    return ToAnsiBytes(end == std::wstring_view::npos ? text : text.substr(0, end));
}

std::optional<std::string> ToAnsiExact(std::wstring_view text) {
    std::string bytes(text.size(), '\0');
    if (CopyIfAscii(text.data(), text.size(), bytes.data())) return bytes;
    win::Wipe(bytes);  // the part copied may be plain text to encrypt
    return win::ToMultiByteExact(text);
}

std::optional<std::string_view> ExactAnsiPieces::Next() {
    // An empty view means the end, an empty optional a refusal; callers must tell the two apart.
    if (rest_.empty()) return std::string_view();
    const size_t count = std::min(rest_.size(), sizeof buffer_);
    if (CopyIfAscii(rest_.data(), count, buffer_)) {
        rest_.remove_prefix(count);
        // The view points into this object and holds only until the next call, which may overwrite
        // the buffer.
        return std::string_view(buffer_, count);
    }
    std::optional<std::string> bytes = win::ToMultiByteExact(rest_);
    // Cleared before the result is checked, so a call after a refusal answers the empty view of a
    // normal end. Callers must stop at the refusal.
    rest_ = {};
    if (!bytes) return std::nullopt;
    tail_ = std::move(*bytes);
    return std::string_view(tail_);
}

std::optional<std::string> ToAnsiName(std::wstring_view text) {
    // Checked apart from the conversion, because a C string would end at the NUL and name
    // something shorter.
    if (text.find(L'\0') != std::wstring_view::npos) return std::nullopt;
    return win::ToMultiByteExact(text);
}

std::wstring NameRefusal(std::wstring_view what, std::wstring_view text) {
    return RefusalOf(std::wstring(L"The ").append(what), text);
}

std::wstring RefusalOf(std::wstring_view subject, std::wstring_view text, std::wstring_view codePage) {
    std::wstring refusal(subject);
    // NUL is tested first, so a text with both problems is refused for its NUL.
    if (text.find(L'\0') != std::wstring_view::npos) return refusal.append(L" holds a NUL character");
    return refusal.append(L" holds a character that the ").append(codePage).append(L" cannot represent");
}

BSTR AllocBytesBstr(std::string_view bytes) {
    // Keeps the length within the int that MultiByteToWideChar takes; longer input answers null
    // like a failed allocation.
    if (bytes.size() > INT_MAX / 2) return nullptr;
    const int length = static_cast<int>(bytes.size());
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (!result || CopyIfAscii(bytes.data(), bytes.size(), result)) return result;
    SysFreeString(result);
    // Measured anew because a double-byte code page can give fewer units than bytes. The explicit
    // length carries zero bytes through and adds no terminator to the count.
    const int needed = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
    if (needed <= 0) return nullptr;
    result = SysAllocStringLen(nullptr, static_cast<UINT>(needed));
    if (result && needed) MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, result, needed);
    return result;
}

}  // namespace kestrine
