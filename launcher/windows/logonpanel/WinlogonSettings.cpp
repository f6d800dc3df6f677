/*
 * Translates between the Winlogon registry values and the Shown struct that the dialog fills its
 * boxes from. OpenKey comes first; Load and Save then work on that key and need the same ntFamily,
 * which picks the path and decides whether the domain is touched. Save asks the secret store
 * before it changes the registry, so a refused password leaves every value as it was.
 */
#include "WinlogonSettings.h"

#include <win/RegistryKey.h>

namespace winlogon {
namespace {

constexpr const wchar_t* kExplorer = L"explorer.exe";

// An absent value and a failed read both come back as an empty string, so callers cannot tell them
// apart.
std::wstring Read(HKEY key, const wchar_t* name) {
    std::wstring value;
    if (win::ReadString(key, name, value) != ERROR_SUCCESS) return {};
    return value;
}

// Only the first character counts: "10" is on, while " 1" and an empty value are off.
bool BeginsWithOne(const std::wstring& value) {
    return !value.empty() && value[0] == L'1';
}

}  // namespace

std::wstring KeyPath(bool ntFamily) {
    return ntFamily ? L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon"
                    : L"Software\\Microsoft\\Windows\\CurrentVersion\\Winlogon";
}

LONG OpenKey(bool ntFamily, win::UniqueKey& key) {
    return win::OpenKey(HKEY_LOCAL_MACHINE, KeyPath(ntFamily), KEY_READ | KEY_WRITE | KEY_WOW64_64KEY, key);
}

Shown Load(HKEY key, bool ntFamily) {
    Shown shown;
    const std::wstring shell = Read(key, L"Shell");
    // The whole string is compared without regard to case, so "EXPLORER.EXE" is Explorer, but a
    // full path to explorer.exe counts as the station shell.
    shown.stationShell = !shell.empty() && CompareStringOrdinal(shell.c_str(), -1, kExplorer, -1, TRUE) != CSTR_EQUAL;
    shown.autoLogon = BeginsWithOne(Read(key, L"AutoAdminLogon"));
    if (ntFamily) shown.domain = Read(key, L"DefaultDomainName");
    shown.user = Read(key, L"DefaultUserName");
    return shown;
}

std::wstring StationShell(const std::wstring& programPath) {
    // Quoted, so that a path with blanks is not taken for a program and its arguments.
    return L"\"" + programPath + L"\" station-start";
}

DWORD Save(HKEY key, bool ntFamily, const Shown& shown, std::wstring_view password, const std::wstring& programPath,
           SecretStore& secrets) {
    if (!password.empty()) {
        const DWORD error = secrets.Store(L"DefaultPassword", password);
        if (error != ERROR_SUCCESS) return error;
        // Winlogon would take a clear value before the secret.
        RegDeleteValueW(key, L"DefaultPassword");
    }
    win::SetString(key, L"Shell", shown.stationShell ? StationShell(programPath) : kExplorer);
    if (shown.autoLogon) {
        win::SetString(key, L"AutoAdminLogon", L"1");
        // An absent value, or one such as "2", is left alone.
        if (BeginsWithOne(Read(key, L"DontDisplayLastUserName"))) win::SetString(key, L"DontDisplayLastUserName", L"0");
        win::SetString(key, L"LegalNoticeCaption", L"");
        win::SetString(key, L"LegalNoticeText", L"");
    } else {
        win::SetString(key, L"AutoAdminLogon", L"0");
    }
    if (ntFamily) win::SetString(key, L"DefaultDomainName", shown.domain);
    win::SetString(key, L"DefaultUserName", shown.user);
    return ERROR_SUCCESS;
}

}  // namespace winlogon
