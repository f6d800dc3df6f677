/*
 * Holds one registry key handle and reads, writes and deletes values through it. Open and Create
 * first close the handle held before and leave key_ null on failure, so the value methods simply
 * answer false on a key that is not open. Values are read as UTF-16 and converted, whereas writes
 * use the ANSI calls.
 */
#include "Registry.h"

#include "win/Text.h"

#include <cstring>
#include <optional>

namespace {

REGSAM ViewFor(HKEY root) { return root == HKEY_LOCAL_MACHINE ? kClientView : 0; }

}  // namespace

LONG RegistryKey::Open(HKEY root, const char* path, REGSAM access, bool retry64) {
    Close();
    LONG result = RegOpenKeyExA(root, path, 0, access | ViewFor(root), &key_);
    // Only a missing key is looked for again in the 64-bit view; other errors, such as denied
    // access, go back to the caller.
    if (result == ERROR_FILE_NOT_FOUND && retry64) {
        result = RegOpenKeyExA(root, path, 0, access | KEY_WOW64_64KEY, &key_);
    }
    if (result != ERROR_SUCCESS) key_ = nullptr;
    return result;
}

LONG RegistryKey::Create(HKEY root, const char* path, REGSAM access) {
    Close();
    const LONG result = RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access | ViewFor(root),
                                        nullptr, &key_, nullptr);
    if (result != ERROR_SUCCESS) key_ = nullptr;
    return result;
}

void RegistryKey::Close() {
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
}

bool RegistryKey::ReadString(const char* name, char* buffer, DWORD size, bool* notRepresentable) const {
    if (notRepresentable) *notRepresentable = false;
    if (size == 0) return false;
    buffer[0] = '\0';
    if (!key_) return false;
    // The zero fill puts a NUL behind a value that was stored without one, unless the value takes
    // up the whole buffer.
    std::wstring wide(size, L'\0');
    DWORD type = 0;
    DWORD bytes = size * sizeof(wchar_t);
    const std::wstring wideName = win::ToWide(name ? name : "");
    if (RegQueryValueExW(key_, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(wide.data()), &bytes) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return false;
    }
    // A value that fills the buffer is whole when its last character is its terminator;
    // one stored without a terminator needs a character of room for it.
    const size_t units = bytes / sizeof(wchar_t);
    const size_t end = wide.find(L'\0');
    // With size 4, "abc" and its NUL give units 4 and end 3 and pass; "abcd" without a NUL finds
    // no end and is refused.
    if (end >= units && units == size) return false;
    wide.resize(end < units ? end : units);
    const std::optional<std::string> exact = win::ToMultiByteExact(wide);
    if (!exact) {
        if (notRepresentable) *notRepresentable = true;
        return false;
    }
    // One UTF-16 unit can become several bytes, so the converted text is measured again.
    if (exact->size() >= size) return false;
    memcpy(buffer, exact->c_str(), exact->size() + 1);
    return true;
}

bool RegistryKey::WriteString(const char* name, const char* value) const {
    // The length includes the NUL, which REG_SZ data is expected to carry.
    return key_ && RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                  static_cast<DWORD>(strlen(value) + 1)) == ERROR_SUCCESS;
}

bool RegistryKey::DeleteValue(const char* name) const {
    return key_ && RegDeleteValueA(key_, name) == ERROR_SUCCESS;
}

bool CanOpenKey(HKEY root, const char* path, REGSAM access, bool retry64) {
    RegistryKey key;
    return key.Open(root, path, access, retry64) == ERROR_SUCCESS;
}
