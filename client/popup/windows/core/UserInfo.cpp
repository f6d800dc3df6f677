#include "UserInfo.h"

#include "Registry.h"
#include "SafeString.h"

#include "win/Text.h"

#include <windows.h>
#include <lmcons.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr DWORD kValueChars = 512;
constexpr DWORD kIniChars = 256;

// What a kiosk source gave. A name the code page cannot carry is never replaced by a
// look-alike, an older value or another source's name: it counts as read, and empty.
enum class SourceRead { Absent, Read, NotRepresentable };

// Reads a registry string into `field` (cut to its size); Absent leaves it unchanged.
SourceRead ReadRegistryField(HKEY root, const char* path, const char* value, char* field, size_t size) {
    RegistryKey key;
    if (key.Open(root, path, KEY_QUERY_VALUE, true) != ERROR_SUCCESS) return SourceRead::Absent;
    char buffer[kValueChars];
    bool notRepresentable = false;
    if (!key.ReadString(value, buffer, kValueChars, &notRepresentable)) {
        if (!notRepresentable) return SourceRead::Absent;
        field[0] = '\0';
        return SourceRead::NotRepresentable;
    }
    SafeStrCopy(field, size, buffer);
    return SourceRead::Read;
}

// An ini value with no default, read wide and handed over in the code page exactly; true
// for a non-empty result, and for a value the code page cannot carry (given as empty).
bool ReadIni(const wchar_t* file, const char* section, const char* key, char* value) {
    wchar_t wide[kIniChars];
    const DWORD length = GetPrivateProfileStringW(win::ToWide(section).c_str(), win::ToWide(key).c_str(), nullptr,
                                                  wide, kIniChars, file);
    if (length == 0) return false;
    const std::optional<std::string> exact = win::ToMultiByteExact(std::wstring_view(wide, length));
    value[0] = '\0';
    if (exact) SafeStrCopy(value, kIniChars, exact->c_str());
    return true;
}

bool ReadIniField(const wchar_t* file, const char* section, const char* key, char* field, size_t size) {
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
    const SourceRead mypc = ReadRegistryField(HKEY_LOCAL_MACHINE, "SOFTWARE\\MyPC3\\Service", "UserName", name, size);
    if (mypc == SourceRead::NotRepresentable || (mypc == SourceRead::Read && name[0])) return true;
    name[0] = '\0';
    return ReadRegistryField(HKEY_LOCAL_MACHINE, "SOFTWARE\\WOW6432Node\\LibShield", "LastUser", name, size) !=
           SourceRead::Absent;
}

bool ReadLibkiName(char* name, size_t size) {
    // Read wide: a profile folder the code page cannot name exactly would otherwise be
    // looked up as another user's.
    wchar_t appData[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    const std::wstring file = std::wstring(appData, n) + L"\\Libki\\Libki Kiosk Management System.ini";
    if (file.size() >= 512) return false;
    return ReadIniField(file.c_str(), "session", "LoggedInUser", name, size);
}

bool ReadSam11SmartCardId(char* id, size_t size) {
    return ReadIniField(L"C:\\Program Files (x86)\\SAM 11\\patron.ini", "Patron", "SmartCardID", id, size);
}

UserInfo::UserInfo() {
    computerRefused_ = ReadWindowsName(GetComputerNameW, computer_, sizeof computer_) == NameRead::NotRepresentable;
    userRefused_ = ReadWindowsName(GetUserNameW, user_, sizeof user_) == NameRead::NotRepresentable;

    ReadMyPCName(mypcName_, sizeof mypcName_);
    ReadRegistryField(HKEY_CURRENT_USER, "Software\\Interface Software\\PCRes", "Current User", pcresName_,
                      sizeof pcresName_);

    char value[kIniChars];
    std::string cardNumber;
    if (ReadIni(L"C:\\Sam\\clntinfo.ini", "SAMPCAssign", "Command", value) && ParseSamCommand(value, &cardNumber)) {
        SafeStrCopy(samCardNo_, sizeof samCardNo_, cardNumber.c_str());
    }
    if (ReadIni(L"C:\\Program Files (x86)\\Sam_10\\clntinfo.ini", "Log", "Params", value) &&
        ParseSam10Params(value, &cardNumber)) {
        SafeStrCopy(samCardNo_, sizeof samCardNo_, cardNumber.c_str());
    }
    ReadSam11SmartCardId(sam11SmartCardId_, sizeof sam11SmartCardId_);
    ReadRegistryField(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
                      "NL_USERNAME", netloanName_, sizeof netloanName_);
    ReadLibkiName(libkiName_, sizeof libkiName_);
}
