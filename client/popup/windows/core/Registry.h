// Registry access of the web client: an owning key handle and string reads that
// always end within their buffer.
#pragma once

#include <windows.h>

#include <string>

// The web client is a 32-bit program: under HKEY_LOCAL_MACHINE it sees the 32-bit
// view. Asking for that view explicitly gives every build of it the same keys.
constexpr REGSAM kClientView = KEY_WOW64_32KEY;

class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() { Close(); }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // RegOpenKeyExA; answers its result. For HKEY_LOCAL_MACHINE the client's view is
    // added, and `retry64` retries once in the 64-bit view when the key is not found.
    LONG Open(HKEY root, const char* path, REGSAM access, bool retry64 = false);
    LONG Create(HKEY root, const char* path, REGSAM access);
    void Close();

    // A REG_SZ or REG_EXPAND_SZ value read into `size` characters, terminated within the
    // buffer; false when absent, of another type, or too long for the buffer. The value is
    // read wide and handed over in the ANSI code page exactly: one that holds a character
    // the code page cannot represent is not read either (`notRepresentable` says so),
    // rather than handed over as a look-alike naming someone else.
    bool ReadString(const char* name, char* buffer, DWORD size, bool* notRepresentable = nullptr) const;
    bool WriteString(const char* name, const char* value) const;
    bool DeleteValue(const char* name) const;

    HKEY Get() const { return key_; }
    bool IsOpen() const { return key_ != nullptr; }

private:
    HKEY key_ = nullptr;
};

// Opens the key with `access` and closes it at once: whether it could be opened.
bool CanOpenKey(HKEY root, const char* path, REGSAM access, bool retry64 = false);
