// Removes the web client's settings, its Run values and the kiosk products' values
// from the test prefix's registry, before and after each test that uses them.
#pragma once

#include "Registry.h"

#include <gtest/gtest.h>

#include <string>

// The key is opened, never created, so a missing key or value passes silently and the call can be
// repeated. A `view` of 0 leaves the choice between the 32-bit and 64-bit registry to the system's
// default for this process.
inline void DeleteValue(HKEY root, const char* path, const char* name, REGSAM view = 0) {
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_SET_VALUE | view, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, name);
        RegCloseKey(key);
    }
}

// Creates the key if it is missing. A failed ASSERT returns from this helper only: the failure is
// recorded, but the calling test goes on. The size counts the closing null, so "ann" is stored as
// 4 bytes.
inline void SetValue(HKEY root, const char* path, const char* name, const std::string& value,
                     REGSAM view = kClientView) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                            static_cast<DWORD>(value.size() + 1)));
    RegCloseKey(key);
}

// The same with a value that the ANSI code page may not hold, written as a wide writer would.
inline void SetValue(HKEY root, const char* path, const char* name, const std::wstring& value,
                     REGSAM view = kClientView) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key, nullptr));
    // Widened character by character, which holds for ASCII names only.
    const std::wstring wideName(name, name + strlen(name));
    // The size is in bytes, not characters: three characters and the null make (3 + 1) * 2 = 8.
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, wideName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
    RegCloseKey(key);
}

// "<absent>" covers both a key that does not open and a value that cannot be read.
inline std::string GetValue(HKEY root, const char* path, const char* name, REGSAM view = kClientView) {
    RegistryKey key;
    if (key.Open(root, path, KEY_QUERY_VALUE | view) != ERROR_SUCCESS) return "<absent>";
    char buffer[1024];
    return key.ReadString(name, buffer, sizeof buffer) ? buffer : "<absent>";
}

class CleanRegistry : public ::testing::Test {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }

    static void Clean() {
        RegDeleteKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Velmora", 0, 0);
        // On 64-bit Windows the machine's SOFTWARE branch has two views, so both are cleaned. Of
        // the Run key only one value goes, because other programs keep theirs there.
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmora", view, 0);
            RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\MyPC3\\Service", view, 0);
            RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\LibShield", view, 0);
            DeleteValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "vlpopup", view);
        }
        DeleteValue(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "vlpopup");
        RegDeleteKeyExA(HKEY_CURRENT_USER, "Software\\Interface Software\\PCRes", 0, 0);
        DeleteValue(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
                    "NL_USERNAME");
    }
};
