/*
 * Wraps registry calls on wide paths and passes on their Win32 error codes, which KeyExists
 * reduces to a bool. Opened keys land in UniqueKey owners that close them. The two deleting
 * functions turn ERROR_FILE_NOT_FOUND into success, so repeating them does no harm.
 */
#include "RegistryKey.h"

namespace win {

LONG CreateKey(HKEY parent, const std::wstring& path, UniqueKey& key) {
    // Put closes the key held so far before the call runs, so parent must not be that same key.
    return RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                           key.Put(), nullptr);
}

LONG OpenKey(HKEY parent, const std::wstring& path, REGSAM access, UniqueKey& key) {
    return RegOpenKeyExW(parent, path.c_str(), 0, access, key.Put());
}

LONG ReadString(HKEY key, const wchar_t* name, std::wstring& value) {
    for (;;) {
        DWORD type = 0;
        DWORD bytes = 0;
        LONG error = RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes);
        if (error != ERROR_SUCCESS) return error;
        if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_UNSUPPORTED_TYPE;
        // Ten bytes give 5 + 1 characters; the spare one keeps the buffer from being empty for a
        // value of no bytes.
        std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD filled = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        error = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &filled);
        if (error == ERROR_MORE_DATA) continue;  // it grew in between
        if (error != ERROR_SUCCESS) return error;
        text.resize(filled / sizeof(wchar_t));
        // Stored with or without its terminator: the text ends at the first NUL.
        value.assign(text.c_str());
        return ERROR_SUCCESS;
    }
}

LONG SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
    // The stored size counts the terminator: two characters take 6 bytes.
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
}

LONG CreateKeyWithDefault(HKEY parent, const std::wstring& path, const std::wstring& value) {
    UniqueKey key;
    const LONG error = CreateKey(parent, path, key);
    // If setting the value fails, the created key stays.
    return error != ERROR_SUCCESS ? error : SetString(key.Get(), nullptr, value);
}

LONG DeleteTree(HKEY parent, const std::wstring& path) {
    const LONG error = RegDeleteTreeW(parent, path.c_str());
    return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
}

LONG DeleteKeyIfNoSubkeys(HKEY parent, const std::wstring& path) {
    UniqueKey key;
    LONG error = OpenKey(parent, path, KEY_READ, key);
    if (error == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (error != ERROR_SUCCESS) return error;
    DWORD subkeys = 0;
    error = RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr);
    // A key with subkeys is kept and still answers ERROR_SUCCESS, so success does not prove that
    // it is gone.
    if (error != ERROR_SUCCESS || subkeys > 0) return error;
    // A deleted key lingers until its last handle is closed, so this one goes first. RegDeleteKeyW
    // itself refuses a key that gained a subkey meanwhile.
    key.Reset();
    error = RegDeleteKeyW(parent, path.c_str());
    return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
}

bool KeyExists(HKEY parent, const std::wstring& path) {
    UniqueKey key;
    return OpenKey(parent, path, KEY_READ, key) == ERROR_SUCCESS;
}

}  // namespace win
