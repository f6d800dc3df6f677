// The Winlogon values that the dialog loads and saves, against Wine's registry (the
// 64-bit view, which Windows reads), with the password store replaced by a recorder
// (Wine's LSA store keeps nothing).
#include "WinlogonSettings.h"

#include <win/RegistryKey.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

using winlogon::Shown;

namespace {

// The fixture saves, clears and restores exactly these values. A value that Save starts to write
// has to be added here, or it would leak from one test into the next and stay in the registry
// after the run.
const wchar_t* const kValues[] = {L"Shell",          L"AutoAdminLogon",     L"DontDisplayLastUserName",
                                  L"LegalNoticeCaption", L"LegalNoticeText", L"DefaultDomainName",
                                  L"DefaultUserName", L"DefaultPassword"};
// The blanks in this path are what make the quoting of the "Shell" value matter.
const std::wstring kProgram = L"C:\\Program Files (x86)\\Velmora\\logonpanel.exe";

// Keeps each secret in the order it was handed over. The call is recorded before the answer is
// given, so a refused secret shows up in stored as well; refuseWith is the answer to every call
// until a test changes it.
class RecordingSecrets : public SecretStore {
public:
    DWORD Store(const std::wstring& name, std::wstring_view secret) override {
        stored.emplace_back(name, std::wstring(secret));
        return refuseWith;
    }
    std::vector<std::pair<std::wstring, std::wstring>> stored;
    DWORD refuseWith = ERROR_SUCCESS;
};

// One family's Winlogon key, its values put back as they were after each test.
class Winlogon : public ::testing::TestWithParam<bool> {
protected:
    // Leaves each test with an open key in which none of kValues exists. Whether the key was there
    // must be asked before RegCreateKeyExW, which opens an existing key just as readily as it
    // makes a new one.
    void SetUp() override {
        const std::wstring path = winlogon::KeyPath(Nt());
        createdKey_ = !win::KeyExists(HKEY_LOCAL_MACHINE, path);  // the other family's key is not in Wine
        HKEY created = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                                  nullptr, &created, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(created);
        ASSERT_EQ(winlogon::OpenKey(Nt(), key_), ERROR_SUCCESS);
        for (const wchar_t* name : kValues) {
            std::wstring value;
            // Only values that could be read are remembered, so a value that was absent has no
            // entry in saved_ and stays absent after TearDown.
            if (win::ReadString(key_.Get(), name, value) == ERROR_SUCCESS) saved_[name] = value;
            RegDeleteValueW(key_.Get(), name);
        }
    }
    // Every value is deleted first and then written back if it was saved, so whatever a test added
    // is gone and whatever it changed has its old text again.
    void TearDown() override {
        for (const wchar_t* name : kValues) {
            RegDeleteValueW(key_.Get(), name);
            if (saved_.count(name)) win::SetString(key_.Get(), name, saved_[name]);
        }
        // The handle is closed before the key is deleted, since Windows removes a key only when
        // its last handle has gone. The key itself is deleted only if SetUp had to create it.
        key_.Reset();
        if (createdKey_) RegDeleteKeyExW(HKEY_LOCAL_MACHINE, winlogon::KeyPath(Nt()).c_str(), KEY_WOW64_64KEY, 0);
    }

    bool Nt() const { return GetParam(); }
    HKEY Key() const { return key_.Get(); }
    // ASSERT_EQ needs a function that returns void. When it fails it leaves this helper, not the
    // test that called it.
    void Set(const wchar_t* name, const std::wstring& value) { ASSERT_EQ(win::SetString(Key(), name, value), ERROR_SUCCESS); }
    // Unlike the loader, this keeps an absent value (nullopt) apart from an empty one, which the
    // tests for deleted and untouched values rely on.
    std::optional<std::wstring> Get(const wchar_t* name) const {
        std::wstring value;
        if (win::ReadString(Key(), name, value) != ERROR_SUCCESS) return std::nullopt;
        return value;
    }
    // The value as the other registry view (32-bit programs without the flag) sees it.
    std::optional<std::wstring> Get32(const wchar_t* name) const {
        win::UniqueKey key;
        if (win::OpenKey(HKEY_LOCAL_MACHINE, winlogon::KeyPath(Nt()), KEY_READ | KEY_WOW64_32KEY, key) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        std::wstring value;
        if (win::ReadString(key.Get(), name, value) != ERROR_SUCCESS) return std::nullopt;
        return value;
    }

private:
    win::UniqueKey key_;
    bool createdKey_ = false;
    std::map<std::wstring, std::wstring> saved_;
};

}  // namespace

// Runs from no value at all to a full station command. Only an absent value, an empty one and the
// bare name in any case leave the box unchecked; a trailing blank or a path already makes it a
// different shell.
TEST_P(Winlogon, ShellBoxFollowsTheShellValue) {
    const struct {
        std::optional<std::wstring> shell;
        bool checked;
    } cases[] = {
        {std::nullopt, false},
        {L"", false},
        {L"explorer.exe", false},
        {L"EXPLORER.EXE", false},
        {L"Explorer.exe ", true},
        {L"C:\\Windows\\explorer.exe", true},
        {L"\"C:\\kiosk\\logonpanel.exe\" station-start", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shell ? std::string(c.shell->begin(), c.shell->end()) : "(absent)");
        // The value of the previous case would otherwise still be there, and the absent case would
        // not be absent.
        RegDeleteValueW(Key(), L"Shell");
        if (c.shell) Set(L"Shell", *c.shell);
        EXPECT_EQ(winlogon::Load(Key(), Nt()).stationShell, c.checked);
    }
}

// The "10" and " 1" cases pin down that the first character alone decides. Domain and user stay
// the same throughout, so they must load alike whether automatic logon is on or off.
TEST_P(Winlogon, LoadsAutoLogonDomainAndUser) {
    const struct {
        const wchar_t* autoAdminLogon;
        bool checked;
    } cases[] = {{L"1", true}, {L"10", true}, {L"0", false}, {L"", false}, {L" 1", false}, {L"yes", false}};
    Set(L"DefaultDomainName", L"LAB");
    Set(L"DefaultUserName", L"kiosk");
    Set(L"DefaultPassword", L"old secret");
    for (const auto& c : cases) {
        Set(L"AutoAdminLogon", c.autoAdminLogon);
        const Shown shown = winlogon::Load(Key(), Nt());
        EXPECT_EQ(shown.autoLogon, c.checked);
        EXPECT_EQ(shown.domain, Nt() ? L"LAB" : L"") << "the domain belongs to the NT family only";
        EXPECT_EQ(shown.user, L"kiosk");
    }
}

// Each case names only the values it is about; the domain and the secret store are checked for all
// of them below. The cases share one key, so what one leaves behind is still there for the next
// unless the loop sets it again.
TEST_P(Winlogon, SaveWritesTheTable) {
    const struct {
        const char* what;
        // Filled in the order stationShell, autoLogon, domain, user.
        Shown shown;
        std::optional<std::wstring> dontDisplayBefore;
        std::map<std::wstring, std::optional<std::wstring>> expected;
    } cases[] = {
        {"station shell with auto-logon", {true, true, L"LAB", L"kiosk"}, L"1",
         {{L"Shell", winlogon::StationShell(kProgram)},
          {L"AutoAdminLogon", L"1"},
          {L"DontDisplayLastUserName", L"0"},
          {L"LegalNoticeCaption", L""},
          {L"LegalNoticeText", L""},
          {L"DefaultUserName", L"kiosk"}}},
        {"only a leading 1 is turned to 0", {false, true, L"", L"u"}, L"2",
         {{L"Shell", L"explorer.exe"}, {L"DontDisplayLastUserName", L"2"}, {L"LegalNoticeText", L""}}},
        {"without auto-logon the notices stay", {false, false, L"", L""}, L"1",
         {{L"AutoAdminLogon", L"0"},
          {L"DontDisplayLastUserName", L"1"},
          {L"LegalNoticeCaption", L"Notice"},
          {L"LegalNoticeText", L"Authorised use only"},
          {L"DefaultUserName", L""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The notices are set again for each case because a save with automatic logon empties
        // them, and the last case must find them filled to show that they stay.
        Set(L"LegalNoticeCaption", L"Notice");
        Set(L"LegalNoticeText", L"Authorised use only");
        Set(L"DefaultDomainName", L"OLD");
        if (c.dontDisplayBefore) Set(L"DontDisplayLastUserName", *c.dontDisplayBefore);
        RecordingSecrets secrets;
        EXPECT_EQ(winlogon::Save(Key(), Nt(), c.shown, L"", kProgram, secrets), static_cast<DWORD>(ERROR_SUCCESS));
        for (const auto& [name, value] : c.expected) EXPECT_EQ(Get(name.c_str()), value) << std::string(name.begin(), name.end());
        EXPECT_EQ(Get(L"DefaultDomainName"), Nt() ? c.shown.domain : L"OLD") << "written on the NT family only";
        EXPECT_TRUE(secrets.stored.empty()) << "an empty password box keeps the stored password";
    }
}

// Goes the whole way round: the command that Save writes must be taken for the station shell again
// by Load.
TEST_P(Winlogon, TheStationShellIsThisProgramQuoted) {
    RecordingSecrets secrets;
    winlogon::Save(Key(), Nt(), {true, false, L"", L""}, L"", kProgram, secrets);
    EXPECT_EQ(Get(L"Shell"), L"\"C:\\Program Files (x86)\\Velmora\\logonpanel.exe\" station-start");
    EXPECT_TRUE(winlogon::Load(Key(), Nt()).stationShell);
}

// A clear password is planted first, so that its absence afterwards shows that Save deleted it and
// did not merely refrain from writing one.
TEST_P(Winlogon, ThePasswordGoesToTheSecretStoreOnly) {
    Set(L"DefaultPassword", L"clear legacy");
    RecordingSecrets secrets;
    winlogon::Save(Key(), Nt(), {false, true, L"LAB", L"kiosk"}, L"n\u00EAw p\u00E4ss", kProgram, secrets);
    ASSERT_EQ(secrets.stored.size(), 1u);
    EXPECT_EQ(secrets.stored[0].first, L"DefaultPassword");
    EXPECT_EQ(secrets.stored[0].second, L"n\u00EAw p\u00E4ss");
    EXPECT_EQ(Get(L"DefaultPassword"), std::nullopt) << "no password in clear in the registry";
    EXPECT_EQ(Get(L"AutoAdminLogon"), L"1");
}

// The planted values all differ from what the save asks for, so any write would show. The user
// name was cleared in SetUp, so nullopt means it was not written.
TEST_P(Winlogon, APasswordThatCannotBeStoredChangesNothing) {
    Set(L"Shell", L"explorer.exe");
    Set(L"AutoAdminLogon", L"0");
    Set(L"DefaultPassword", L"clear legacy");
    RecordingSecrets secrets;
    secrets.refuseWith = ERROR_ACCESS_DENIED;
    EXPECT_EQ(winlogon::Save(Key(), Nt(), {true, true, L"LAB", L"kiosk"}, L"secret", kProgram, secrets),
              static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Get(L"Shell"), L"explorer.exe");
    EXPECT_EQ(Get(L"AutoAdminLogon"), L"0");
    EXPECT_EQ(Get(L"DefaultUserName"), std::nullopt);
    EXPECT_EQ(Get(L"DefaultPassword"), L"clear legacy");
}

TEST_P(Winlogon, ValuesGoToTheViewWindowsReads) {
    RecordingSecrets secrets;
    winlogon::Save(Key(), Nt(), {false, true, L"", L"view-check"}, L"", kProgram, secrets);
    EXPECT_EQ(Get(L"DefaultUserName"), L"view-check");
#ifndef _WIN64
    // Only checked in a 32-bit build. A missing key or value in the 32-bit view gives nullopt,
    // which passes too, since it is not the text just saved.
    EXPECT_NE(Get32(L"DefaultUserName"), std::optional<std::wstring>(L"view-check"))
        << "a 32-bit program's own view is not where Winlogon looks";
#endif
}

// Every TEST_P above runs twice, with true for the NT key and false for the other one; the lambda
// gives the runs readable names in place of numbers.
INSTANTIATE_TEST_SUITE_P(Families, Winlogon, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "NT" : "Windows"; });
