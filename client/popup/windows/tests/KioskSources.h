// The kiosk products' ini files in the test prefix, written and removed by tests.
#pragma once

#include "CleanRegistry.h"

#include <windows.h>

#include <cstring>
#include <string>

struct IniSource {
    const char* folder;
    const char* file;
    const char* section;
    const char* key;
};

const IniSource kSam{"C:\\Sam", "C:\\Sam\\clntinfo.ini", "SAMPCAssign", "Command"};
const IniSource kSam10{"C:\\Program Files (x86)\\Sam_10", "C:\\Program Files (x86)\\Sam_10\\clntinfo.ini", "Log",
                       "Params"};
const IniSource kSam11{"C:\\Program Files (x86)\\SAM 11", "C:\\Program Files (x86)\\SAM 11\\patron.ini", "Patron",
                       "SmartCardID"};

inline std::string LibkiFolder() {
    char appData[MAX_PATH];
    GetEnvironmentVariableA("APPDATA", appData, MAX_PATH);
    return std::string(appData) + "\\Libki";
}
inline std::string LibkiFile() { return LibkiFolder() + "\\Libki Kiosk Management System.ini"; }

inline void WriteIni(const IniSource& source, const char* value) {
    CreateDirectoryA(source.folder, nullptr);
    WritePrivateProfileStringA(source.section, source.key, value, source.file);
}

// An ini file whose value the ANSI code page may not hold: written as UTF-16 with its
// byte-order mark, as a Unicode-aware kiosk product writes it.
inline void WriteUnicodeIni(const char* file, const char* section, const char* key, const std::wstring& value) {
    const auto wide = [](const char* text) { return std::wstring(text, text + strlen(text)); };
    const std::wstring text = L"\xFEFF[" + wide(section) + L"]\r\n" + wide(key) + L"=" + value + L"\r\n";
    HANDLE handle = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(handle);
}
inline void WriteIni(const IniSource& source, const std::wstring& value) {
    CreateDirectoryA(source.folder, nullptr);
    WriteUnicodeIni(source.file, source.section, source.key, value);
}

inline void WriteLibki(const char* user) {
    CreateDirectoryA(LibkiFolder().c_str(), nullptr);
    WritePrivateProfileStringA("session", "LoggedInUser", user, LibkiFile().c_str());
}

inline void WriteLibki(const std::wstring& user) {
    CreateDirectoryA(LibkiFolder().c_str(), nullptr);
    WriteUnicodeIni(LibkiFile().c_str(), "session", "LoggedInUser", user);
}

// Registry values and ini files of every kiosk source cleared around each test.
class CleanKioskSources : public CleanRegistry {
protected:
    void SetUp() override {
        CleanRegistry::SetUp();
        RemoveFiles();
    }
    void TearDown() override {
        RemoveFiles();
        CleanRegistry::TearDown();
    }
    static void RemoveFiles() {
        for (const IniSource* s : {&kSam, &kSam10, &kSam11}) DeleteFileA(s->file);
        DeleteFileA(LibkiFile().c_str());
    }
};
