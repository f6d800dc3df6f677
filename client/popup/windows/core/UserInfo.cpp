#include "UserInfo.h"

#include "Registry.h"
#include "SafeString.h"

#include "win/Text.h"

#include <windows.h>
#include <lmcons.h>

#include <cstring>
#include <optional>

namespace {

constexpr DWORD kValueChars = 512;
constexpr DWORD kIniChars = 256;

// Reads a registry string into `field` (cut to its size); false leaves it unchanged.
bool ReadRegistryField(HKEY root, const char* path, const char* value, char* field, size_t size) {
    RegistryKey key;
    if (key.Open(root, path, KEY_QUERY_VALUE, true) != ERROR_SUCCESS) return false;
    char buffer[kValueChars];
    if (!key.ReadString(value, buffer, kValueChars)) return false;
    SafeStrCopy(field, size, buffer);
    return true;
}

// An ini value with no default; true (and the value) only for a non-empty result.
bool ReadIni(const char* file, const char* section, const char* key, char* value) {
    return GetPrivateProfileStringA(section, key, nullptr, value, kIniChars, file) > 0;
}

bool ReadIniField(const char* file, const char* section, const char* key, char* field, size_t size) {
    char value[kIniChars];
    if (!ReadIni(file, section, key, value)) return false;
    SafeStrCopy(field, size, value);
    return true;
}

// The system's name read wide and handed on in the code page exactly: the A calls would
// give a look-alike (a user "\u0100lice" as "Alice", whose jobs the server would show).
// A name the code page cannot carry leaves the field empty.
enum class NameRead { Read, Unavailable, NotRepresentable };
NameRead ReadWindowsName(BOOL(WINAPI* read)(LPWSTR, LPDWORD), char* field, size_t size) {
    field[0] = '\0';
    wchar_t name[UNLEN + 1];
    DWORD length = UNLEN + 1;
    if (!read(name, &length)) return NameRead::Unavailable;
    const std::optional<std::string> exact = win::ToMultiByteExact(std::wstring_view(name, wcsnlen(name, UNLEN + 1)));
    if (!exact || exact->find('\0') != std::string::npos) return NameRead::NotRepresentable;
    SafeStrCopy(field, size, exact->c_str());
    return NameRead::Read;
}

}  // namespace

bool ParseSamCommand(const char* value, std::string* cardNumber) {
    const char* first = strchr(value, '|');
    if (!first) return false;
    const char* second = strchr(first + 1, '|');
    if (!second) return false;
    cardNumber->assign(first + 1, second - first - 1);
    return true;
}

bool ParseSam10Params(const char* value, std::string* cardNumber) {
    const char* blank = strchr(value, ' ');
    if (!blank) return false;
    const char* equals = static_cast<const char*>(memchr(value, '=', blank - value));
    if (!equals) return false;
    cardNumber->assign(equals + 1, blank - equals - 1);
    return true;
}

bool ReadMyPCName(char* name, size_t size) {
    name[0] = '\0';
    if (ReadRegistryField(HKEY_LOCAL_MACHINE, "SOFTWARE\\MyPC3\\Service", "UserName", name, size) && name[0]) {
        return true;
    }
    name[0] = '\0';
    return ReadRegistryField(HKEY_LOCAL_MACHINE, "SOFTWARE\\WOW6432Node\\LibShield", "LastUser", name, size);
}

bool ReadLibkiName(char* name, size_t size) {
    char appData[MAX_PATH];
    const DWORD n = GetEnvironmentVariableA("APPDATA", appData, sizeof appData);
    if (n == 0 || n >= sizeof appData) return false;
    char file[512];
    SafeStrCopy(file, sizeof file, appData);
    if (!SafeStrCat(file, sizeof file, "\\Libki\\Libki Kiosk Management System.ini")) return false;
    return ReadIniField(file, "session", "LoggedInUser", name, size);
}

bool ReadSam11SmartCardId(char* id, size_t size) {
    return ReadIniField("C:\\Program Files (x86)\\SAM 11\\patron.ini", "Patron", "SmartCardID", id, size);
}

UserInfo::UserInfo() {
    computerRefused_ = ReadWindowsName(GetComputerNameW, computer_, sizeof computer_) == NameRead::NotRepresentable;
    userRefused_ = ReadWindowsName(GetUserNameW, user_, sizeof user_) == NameRead::NotRepresentable;

    ReadMyPCName(mypcName_, sizeof mypcName_);
    ReadRegistryField(HKEY_CURRENT_USER, "Software\\Interface Software\\PCRes", "Current User", pcresName_,
                      sizeof pcresName_);

    char value[kIniChars];
    std::string cardNumber;
    if (ReadIni("C:\\Sam\\clntinfo.ini", "SAMPCAssign", "Command", value) && ParseSamCommand(value, &cardNumber)) {
        SafeStrCopy(samCardNo_, sizeof samCardNo_, cardNumber.c_str());
    }
    if (ReadIni("C:\\Program Files (x86)\\Sam_10\\clntinfo.ini", "Log", "Params", value) &&
        ParseSam10Params(value, &cardNumber)) {
        SafeStrCopy(samCardNo_, sizeof samCardNo_, cardNumber.c_str());
    }
    ReadSam11SmartCardId(sam11SmartCardId_, sizeof sam11SmartCardId_);
    ReadRegistryField(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
                      "NL_USERNAME", netloanName_, sizeof netloanName_);
    ReadLibkiName(libkiName_, sizeof libkiName_);
}
