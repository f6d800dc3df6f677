#include "Registry.h"

namespace {

REGSAM ViewFor(HKEY root) { return root == HKEY_LOCAL_MACHINE ? kClientView : 0; }

}  // namespace

LONG RegistryKey::Open(HKEY root, const char* path, REGSAM access, bool retry64) {
    Close();
    LONG result = RegOpenKeyExA(root, path, 0, access | ViewFor(root), &key_);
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

bool RegistryKey::ReadString(const char* name, char* buffer, DWORD size) const {
    if (!key_ || size == 0) return false;
    DWORD type = 0;
    DWORD bytes = size;
    if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        buffer[0] = '\0';
        return false;
    }
    // A value that fills the buffer is whole when its last byte is its terminator;
    // one stored without a terminator needs a byte of room for it.
    if (bytes > 0 && buffer[bytes - 1] == '\0') return true;
    if (bytes == size) {
        buffer[0] = '\0';
        return false;
    }
    buffer[bytes] = '\0';
    return true;
}

bool RegistryKey::WriteString(const char* name, const char* value) const {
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
