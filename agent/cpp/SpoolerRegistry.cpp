/*
 * Finds and reads the spooler's registry data on the rule that text which does not fit is refused,
 * not cut. ReadRegistryText leaves it to TerminatedText to decide where the fetched bytes end as
 * text.
 */
#include "SpoolerRegistry.h"

#include <cstring>
#include <vector>

namespace agent {

namespace {
constexpr size_t kKeyPathChars = 128;
}

std::optional<std::wstring> PrinterKeyPath(const std::wstring& printerName) {
    std::wstring path = std::wstring(kPrintersKey) + L"\\" + printerName;
    // The zero needs one of the 128 places, so 127 characters is the longest path accepted.
    if (path.size() >= kKeyPathChars) return std::nullopt;
    return path;
}

UniqueKey OpenLocalMachineKey(const wchar_t* path, REGSAM access) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, access, &key) != ERROR_SUCCESS) return UniqueKey();
    return UniqueKey(key);
}

std::optional<std::wstring> TerminatedText(const BYTE* data, DWORD size, DWORD capacity) {
    if (size > capacity) return std::nullopt;
    const size_t units = size / sizeof(wchar_t);
    const size_t capacityUnits = capacity / sizeof(wchar_t);
    std::wstring text(units, L'\0');
    std::memcpy(text.data(), data, units * sizeof(wchar_t));
    const size_t zero = text.find(L'\0');
    if (zero != std::wstring::npos) return text.substr(0, zero);
    // Unterminated data: the zero must still fit in the buffer.
    if (units >= capacityUnits) return std::nullopt;
    // At a capacity of 510 bytes (255 units), unterminated text of 254 units gets here and 255
    // does not.
    return text;
}

std::optional<std::wstring> ReadRegistryText(HKEY key, const wchar_t* name, DWORD capacity) {
    const DWORD bytes = capacity * sizeof(wchar_t);
    std::vector<BYTE> buffer(bytes);
    DWORD size = bytes;
    // A value longer than the buffer fails with ERROR_MORE_DATA and so comes back as nothing.
    if (RegQueryValueExW(key, name, nullptr, nullptr, buffer.data(), &size) != ERROR_SUCCESS) return std::nullopt;
    return TerminatedText(buffer.data(), size, bytes);
}

}  // namespace agent
