/*
 * Moves the client's settings between the registry and fixed-size buffers, taking the user's key
 * first and the machine's as the fallback. LoadSettings also tries the keys with write access and
 * records refusals, while SaveSettings picks the key by allUsers_ and then writes or deletes the
 * Run value. The Run command is rebuilt from the running program's path and arguments when
 * auto-start is on. Changes made through the setters reach the registry at the next SaveSettings.
 */
#include "VLPopupModel.h"

#include "Registry.h"
#include "SafeString.h"

#include <win/Text.h>

#include <windows.h>

#include <cstdio>

namespace {

constexpr DWORD kValueChars = 512;
// LoadSettings probes with the same access that SaveSettings needs, so a key that passes the probe
// could be opened for saving at that moment.
constexpr REGSAM kWriteAccess = KEY_READ | KEY_WRITE;
constexpr const char* kTrustFileValue = "CAFile";

// The file of certificate authorities: the user's own, else the machine's, wherever
// the server URL came from. An empty value names none.
std::string ReadTrustFile() {
    char value[kValueChars];
    RegistryKey user;
    // An empty user value falls through to the machine's key, so it cannot switch off a
    // machine-wide file.
    if (user.Open(HKEY_CURRENT_USER, VLPopupModel::kSettingsKey, KEY_READ) == ERROR_SUCCESS &&
        user.ReadString(kTrustFileValue, value, kValueChars) && value[0]) {
        return value;
    }
    RegistryKey machine;
    if (machine.Open(HKEY_LOCAL_MACHINE, VLPopupModel::kSettingsKey, KEY_QUERY_VALUE) == ERROR_SUCCESS &&
        machine.ReadString(kTrustFileValue, value, kValueChars)) {
        return value;
    }
    return std::string();
}

bool IsBareHostName(const char* text) {
    // Empty text has to be refused here, because the loop below would accept it. A port is refused
    // by the loop: "host:8080" fails at the colon.
    if (PrefixCompare(text, "http://", 7) == 0 || PrefixCompare(text, "https://", 8) == 0 || *text == '\0') {
        return false;
    }
    for (const char* p = text; *p; ++p) {
        if (!IsCharAlphaNumericA(*p) && *p != '-' && *p != '.') return false;
    }
    return true;
}

// The settings key for writing, created when missing.
bool OpenOrCreateForWriting(HKEY root, RegistryKey* key) {
    if (key->Open(root, VLPopupModel::kSettingsKey, kWriteAccess) == ERROR_SUCCESS) return true;
    RegistryKey created;
    // The result of Create is not tested: if the key could not be made, the second Open fails as
    // well and gives the answer.
    created.Create(root, VLPopupModel::kSettingsKey, kWriteAccess);
    created.Close();
    return key->Open(root, VLPopupModel::kSettingsKey, kWriteAccess) == ERROR_SUCCESS;
}

std::optional<std::string> CurrentAutoStartCommand() {
    // Read wide: the A calls would hand over a look-alike of a path the code page lacks.
    wchar_t path[MAX_PATH * 2] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    // GetModuleFileNameW returns the buffer size, 520, when the path does not fit, and 0 on
    // failure. The command line as received then serves instead of a cut path.
    if (n == 0 || n >= MAX_PATH * 2) return win::ToMultiByteExact(GetCommandLineW());
    return AutoStartCommand(path, GetCommandLineW());
}

}  // namespace

// `modulePath` must not be null; a null `commandLine` gives the quoted path alone. With the path
// C:\App\a.exe and the line a.exe /x the result is "C:\App\a.exe" /x, the arguments keeping their
// own quoting and spacing.
std::optional<std::string> AutoStartCommand(const wchar_t* modulePath, const wchar_t* commandLine) {
    // Skip the program token the way the command-line parser does: quoted up to the
    // closing quote, otherwise up to the first blank.
    const wchar_t* p = commandLine ? commandLine : L"";
    while (*p == L' ' || *p == L'\t') ++p;
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"') ++p;
        // An unclosed quote runs to the end of the line and leaves no arguments.
        if (*p == L'"') ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t') ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    std::wstring command = std::wstring(L"\"") + modulePath + L"\"";
    if (*p) command += std::wstring(L" ") + p;
    return win::ToMultiByteExact(command);
}

void VLPopupModel::SetServer(const char* text) {
    if (text == nullptr) return;
    SafeStrCopy(server_, sizeof server_, text);
    if (IsBareHostName(server_)) {
        // A second buffer is needed because snprintf must not read from the buffer it writes to.
        char url[sizeof server_];
        snprintf(url, sizeof url, "%s%s:%d", "https://", server_, 7773);
        SafeStrCopy(server_, sizeof server_, url);
        return;
    }
    const size_t length = SafeStrLen(server_, sizeof server_);
    if (length > 0 && (server_[length - 1] == '/' || server_[length - 1] == ' ')) server_[length - 1] = '\0';
}

void VLPopupModel::SetLocationId(const char* text) { SafeStrCopy(locationId_, sizeof locationId_, text); }

void VLPopupModel::SetCurrentPage(const char* page) { SafeStrCopy(currentPage_, sizeof currentPage_, page); }

void VLPopupModel::LoadSettings() {
    // The flags start afresh, but server_ and locationId_ keep their earlier values when neither
    // key supplies new ones.
    autoStart_ = allUsers_ = settingsReadOnly_ = runKeyReadOnly_ = machineRunKeyReadOnly_ = false;
    bool found = false;
    char value[kValueChars];

    RegistryKey user;
    if (user.Open(HKEY_CURRENT_USER, kSettingsKey, KEY_READ) == ERROR_SUCCESS) {
        if (user.ReadString("Server", value, kValueChars)) {
            for (char* p = value; *p; ++p)
                if (*p == '\\') *p = '/';
            SafeStrCopy(server_, sizeof server_, value);
            found = true;
        }
        if (user.ReadString("LocationId", value, kValueChars)) {
            SafeStrCopy(locationId_, sizeof locationId_, value);
            found = true;
        }
        allUsers_ = false;
        user.Close();
        // Reached only when the key exists. A missing key does not count as read-only, since
        // SaveSettings creates it.
        if (!CanOpenKey(HKEY_CURRENT_USER, kSettingsKey, kWriteAccess)) settingsReadOnly_ = true;
    }

    // One value under the user's key is enough to skip the machine's key altogether.
    if (!found) {
        RegistryKey machine;
        if (machine.Open(HKEY_LOCAL_MACHINE, kSettingsKey, KEY_QUERY_VALUE) == ERROR_SUCCESS &&
            machine.ReadString("Server", value, kValueChars)) {
            SafeStrCopy(server_, sizeof server_, value);
            if (machine.ReadString("LocationId", value, kValueChars)) {
                SafeStrCopy(locationId_, sizeof locationId_, value);
            }
            allUsers_ = true;
            machine.Close();

            RegistryKey probe;
            const LONG result = probe.Open(HKEY_LOCAL_MACHINE, kSettingsKey, kWriteAccess);
            if (result == ERROR_FILE_NOT_FOUND) {
                // Loading can itself add the key to the registry; a failed creation counts as
                // read-only.
                if (probe.Create(HKEY_LOCAL_MACHINE, kSettingsKey, kWriteAccess) != ERROR_SUCCESS) {
                    settingsReadOnly_ = true;
                }
            } else if (result != ERROR_SUCCESS) {
                settingsReadOnly_ = true;
            }
        }
    }

    trustFile_ = ReadTrustFile();

    // Tested wherever the Run value is found, whereas runKeyReadOnly_ describes the Run key that
    // was opened last.
    machineRunKeyReadOnly_ = !CanOpenKey(HKEY_LOCAL_MACHINE, kRunKey, kWriteAccess, true);

    bool runFound = false;
    RegistryKey userRun;
    if (userRun.Open(HKEY_CURRENT_USER, kRunKey, KEY_READ) == ERROR_SUCCESS) {
        if (userRun.ReadString(kRunValue, value, kValueChars)) {
            // An empty value means auto-start is off, yet it counts as found and so hides the
            // machine's value.
            if (value[0]) autoStart_ = true;
            runFound = true;
        }
        userRun.Close();
        runKeyReadOnly_ = !CanOpenKey(HKEY_CURRENT_USER, kRunKey, kWriteAccess);
    }
    if (!runFound) {
        RegistryKey machineRun;
        if (machineRun.Open(HKEY_LOCAL_MACHINE, kRunKey, KEY_QUERY_VALUE, true) == ERROR_SUCCESS) {
            if (machineRun.ReadString(kRunValue, value, kValueChars) && value[0]) autoStart_ = true;
            machineRun.Close();
            runKeyReadOnly_ = !CanOpenKey(HKEY_LOCAL_MACHINE, kRunKey, kWriteAccess, true);
        }
    }
}

bool VLPopupModel::SaveSettings() {
    RegistryKey settings;
    if (!allUsers_) {
        if (!OpenOrCreateForWriting(HKEY_CURRENT_USER, &settings)) return false;
    } else {
        RegistryKey user;
        if (user.Open(HKEY_CURRENT_USER, kSettingsKey, kWriteAccess) == ERROR_SUCCESS) {
            // Left in place, these would win over the machine's values at the next LoadSettings.
            user.DeleteValue("Server");
            user.DeleteValue("LocationId");
            user.DeleteValue(kTrustFileValue);
        }
        if (!OpenOrCreateForWriting(HKEY_LOCAL_MACHINE, &settings)) return false;
    }
    settings.WriteString("Server", server_);
    settings.WriteString("LocationId", locationId_);
    // Per user the value stays where it was read from; for all users the user's own
    // value, removed above, moves to the machine with the others.
    if (allUsers_ && !trustFile_.empty()) settings.WriteString(kTrustFileValue, trustFile_.c_str());
    settings.Close();

    RegistryKey run;
    if (!allUsers_) {
        // A failure here returns false although the settings above are already written.
        if (run.Open(HKEY_CURRENT_USER, kRunKey, kWriteAccess) != ERROR_SUCCESS) return false;
    } else {
        RegistryKey userRun;
        // With both Run values present the program would be started twice at login.
        if (userRun.Open(HKEY_CURRENT_USER, kRunKey, kWriteAccess) == ERROR_SUCCESS) userRun.DeleteValue(kRunValue);
        if (run.Open(HKEY_LOCAL_MACHINE, kRunKey, kWriteAccess, true) != ERROR_SUCCESS) return false;
    }
    autoStartRefused_ = false;
    if (autoStart_) {
        // A command the code page cannot carry is not written as a look-alike; the value
        // stays as it was.
        const std::optional<std::string> command = CurrentAutoStartCommand();
        autoStartRefused_ = !command;
        if (command) run.WriteString(kRunValue, command->c_str());
    } else {
        run.DeleteValue(kRunValue);
    }
    return true;
}
