// The station's logon values under the Winlogon key of HKEY_LOCAL_MACHINE: automatic
// logon with domain, user name and password, and the desktop shell (Explorer, or this
// program started with "station-start").
#pragma once

#include "SecretStore.h"

#include <win/Handle.h>

#include <string>
#include <string_view>

namespace winlogon {

// "Software\Microsoft\Windows NT\CurrentVersion\Winlogon" on the NT family, the
// "Windows" key otherwise.
std::wstring KeyPath(bool ntFamily);

// Opens the key for reading and writing in the 64-bit view, which Windows reads even
// when this 32-bit program runs on a 64-bit system.
LONG OpenKey(bool ntFamily, win::UniqueKey& key);

// What the dialog shows. The password is never read back.
struct Shown {
    bool stationShell = false;
    bool autoLogon = false;
    std::wstring domain;  // NT family only
    std::wstring user;
};

Shown Load(HKEY key, bool ntFamily);

// The "Shell" value that starts this program as the station's shell.
std::wstring StationShell(const std::wstring& programPath);

// Writes what the dialog holds. A non-empty password goes to the secret store first
// (and any clear "DefaultPassword" value is removed); when it cannot be stored nothing
// is written and its error is answered. An empty password keeps the stored one.
DWORD Save(HKEY key, bool ntFamily, const Shown& shown, std::wstring_view password, const std::wstring& programPath,
           SecretStore& secrets);

}  // namespace winlogon
