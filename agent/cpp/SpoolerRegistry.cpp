#include "SpoolerRegistry.h"

#include <cstring>
#include <vector>

namespace agent {

namespace {
constexpr size_t kKeyPathChars = 128;
}

std::optional<std::string> PrinterKeyPath(const std::string& printerName) {
    std::string path = std::string(kPrintersKey) + "\\" + printerName;
    if (path.size() >= kKeyPathChars) return std::nullopt;
    return path;
}

UniqueKey OpenLocalMachineKey(const char* path, REGSAM access) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, &key) != ERROR_SUCCESS) return UniqueKey();
    return UniqueKey(key);
}

std::optional<std::string> TerminatedText(const BYTE* data, DWORD size, DWORD capacity) {
    if (size > capacity) return std::nullopt;
    const void* zero = std::memchr(data, 0, size);
    if (zero != nullptr) return std::string(reinterpret_cast<const char*>(data), static_cast<const BYTE*>(zero) - data);
    // Unterminated data: the zero must still fit in the buffer.
    if (size >= capacity) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(data), size);
}

std::optional<std::string> ReadRegistryText(HKEY key, const char* name, DWORD capacity) {
    std::vector<BYTE> buffer(capacity);
    DWORD size = capacity;
    if (RegQueryValueExA(key, name, nullptr, nullptr, buffer.data(), &size) != ERROR_SUCCESS) return std::nullopt;
    return TerminatedText(buffer.data(), size, capacity);
}

}  // namespace agent
