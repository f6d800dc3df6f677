// The web client's settings and shared state: server URL, Location ID, auto-start,
// all-users mode and which registry keys can be written, the detected user, the poll
// interval and the page the browser view shows.
#pragma once

#include "UserInfo.h"

#include <optional>
#include <string>

// Forms the "vlpopup" Run value: the program's full path in quotes, then the
// arguments the process received (the first token of `commandLine` is dropped), in the
// ANSI code page exactly; nothing when the code page cannot carry it, for a look-alike
// path would start another program at login, or none.
std::optional<std::string> AutoStartCommand(const wchar_t* modulePath, const wchar_t* commandLine);

class VLPopupModel {
public:
    static constexpr const char* kSettingsKey = "SOFTWARE\\Velmora";
    static constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr const char* kRunValue = "vlpopup";

    VLPopupModel() = default;
    virtual ~VLPopupModel() = default;

    void LoadSettings();
    bool SaveSettings();
    // Whether the last SaveSettings left the Run value alone because the program's
    // command could not be written exactly (see AutoStartCommand).
    bool AutoStartRefused() const { return autoStartRefused_; }

    void SetServer(const char* text);
    void SetLocationId(const char* text);
    const char* GetServer() const { return server_; }
    const char* GetLocationId() const { return locationId_; }
    // The file of certificate authorities for https servers ("CAFile" in the user's
    // settings key, else in the machine's); empty means the system's certificate store.
    const std::string& GetTrustFile() const { return trustFile_; }
    void SetTrustFile(const char* path) { trustFile_ = path ? path : ""; }

    const UserInfo& GetUserInfo() const { return userInfo_; }
    int GetPollInterval() const { return pollInterval_; }
    const char* GetCurrentPage() const { return currentPage_; }
    void SetCurrentPage(const char* page);

    bool IsAutoStart() const { return autoStart_; }
    bool IsAllUsers() const { return allUsers_; }
    bool IsSettingsReadOnly() const { return settingsReadOnly_; }
    bool IsRunKeyReadOnly() const { return runKeyReadOnly_; }
    bool IsMachineRunKeyReadOnly() const { return machineRunKeyReadOnly_; }
    void SetAutoStart(bool on) { autoStart_ = on; }
    void SetAllUsers(bool on) { allUsers_ = on; }
    // Tests only: which keys count as not writable. The product learns it in
    // LoadSettings by opening the keys for writing.
    void SetReadOnlyForTesting(bool settings, bool runKey, bool machineRunKey) {
        settingsReadOnly_ = settings;
        runKeyReadOnly_ = runKey;
        machineRunKeyReadOnly_ = machineRunKey;
    }

private:
    UserInfo userInfo_;
    int pollInterval_ = 10;
    char locationId_[512] = {};
    char server_[512] = {};
    bool autoStart_ = false;
    bool allUsers_ = false;
    bool settingsReadOnly_ = false;
    bool runKeyReadOnly_ = false;
    bool machineRunKeyReadOnly_ = false;
    bool autoStartRefused_ = false;
    char currentPage_[2048] = {};
    std::string trustFile_;
};
