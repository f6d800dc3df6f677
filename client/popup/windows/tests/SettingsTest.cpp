// Settings in Wine's real registry (the client's 32-bit view of HKEY_LOCAL_MACHINE).
#include "VLPopupModel.h"

#include "CleanRegistry.h"

#include <gtest/gtest.h>

namespace {

// Stores registry values, lets a VLPopupModel load or save them, and checks the outcome through
// the model's getters or by reading the registry back. The fixture supplies SetValue, GetValue and
// Clean; GetValue answers "<absent>" for a value that is not there. Per-user calls pass 0 as the
// view, while machine values belong in the client's view. A save is checked with a second model,
// so that the result must come from the registry and not from the memory of the model that saved.
const char* kKey = VLPopupModel::kSettingsKey;
// Holds the "vlpopup" value that starts the client at logon; like kKey, it is looked up under both
// roots.
const char* kRun = VLPopupModel::kRunKey;

using Settings = CleanRegistry;

// Server and LocationId are taken as a pair from one root: either of them per user keeps both
// machine values out, and a machine LocationId counts only beside a machine Server. The trust file
// is chosen on its own.
TEST_F(Settings, LoadPrecedence) {
    // nullptr: the value is absent. The trust file ("CAFile") is the user's, else the
    // machine's, wherever the server came from.
    const struct {
        const char* name;
        const char* userServer;
        const char* userLocation;
        const char* userTrust;
        const char* machineServer;
        const char* machineLocation;
        const char* machineTrust;
        // From here on, what the getters must answer. An absent value reads as an empty string; a
        // null pointer would fail EXPECT_STREQ.
        const char* server;
        const char* location;
        const char* trust;
        // True just in the two rows whose server comes from the machine key; a machine trust file
        // alone leaves it false.
        bool allUsers;
    } cases[] = {
        {"per-user backslashes become slashes", "https:\\\\print.example", "Lab", nullptr, "https://machine", "M",
         nullptr, "https://print.example", "Lab", "", false},
        {"machine values as stored", nullptr, nullptr, nullptr, "https:\\\\machine", "M", nullptr,
         "https:\\\\machine", "M", "", true},
        {"per-user LocationId alone blocks the machine", nullptr, "Lab", nullptr, "https://machine", "M", nullptr, "",
         "Lab", "", false},
        {"machine without Server is not read", nullptr, nullptr, nullptr, nullptr, "M", nullptr, "", "", "", false},
        {"nothing anywhere", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "", "", "", false},
        {"per-user server, machine trust file", "https://mine", nullptr, nullptr, "https://machine", nullptr,
         "C:\\m.pem", "https://mine", "", "C:\\m.pem", false},
        {"machine server, per-user trust file", nullptr, nullptr, "C:\\u.pem", "https://machine", nullptr,
         "C:\\m.pem", "https://machine", "", "C:\\u.pem", true},
        {"both trust files", "https://mine", nullptr, "C:\\u.pem", nullptr, nullptr, "C:\\m.pem", "https://mine", "",
         "C:\\u.pem", false},
        {"an empty per-user trust file names none", "https://mine", nullptr, "", nullptr, nullptr, "C:\\m.pem",
         "https://mine", "", "C:\\m.pem", false},
        {"machine trust file without any server", nullptr, nullptr, nullptr, nullptr, nullptr, "C:\\m.pem", "", "",
         "C:\\m.pem", false},
    };
    for (const auto& c : cases) {
        // The rows share one registry. Without this, the first row's per-user Server would still
        // win in the second row, which expects the machine's.
        Clean();
        const struct {
            HKEY root;
            const char* name;
            const char* value;
            REGSAM view;
        } stored[] = {
            {HKEY_CURRENT_USER, "Server", c.userServer, 0},
            {HKEY_CURRENT_USER, "LocationId", c.userLocation, 0},
            {HKEY_CURRENT_USER, "CAFile", c.userTrust, 0},
            {HKEY_LOCAL_MACHINE, "Server", c.machineServer, kClientView},
            {HKEY_LOCAL_MACHINE, "LocationId", c.machineLocation, kClientView},
            {HKEY_LOCAL_MACHINE, "CAFile", c.machineTrust, kClientView},
        };
        for (const auto& v : stored) {
            // A null pointer stores nothing, but "" is stored as a real, empty value; the row with
            // the empty per-user trust file depends on that difference.
            if (v.value) SetValue(v.root, kKey, v.name, v.value, v.view);
        }
        VLPopupModel model;
        model.LoadSettings();
        EXPECT_STREQ(c.server, model.GetServer()) << c.name;
        EXPECT_STREQ(c.location, model.GetLocationId()) << c.name;
        EXPECT_EQ(c.trust, model.GetTrustFile()) << c.name;
        EXPECT_EQ(c.allUsers, model.IsAllUsers()) << c.name;
        EXPECT_FALSE(model.IsSettingsReadOnly()) << c.name;
    }
}

// LoadPrecedence shows that the same key and name are read in the client's view, so the empty
// server here is due to the view alone.
TEST_F(Settings, MachineValuesAreReadFromTheClientsView) {
    SetValue(HKEY_LOCAL_MACHINE, kKey, "Server", "https://other-view", KEY_WOW64_64KEY);
    VLPopupModel model;
    model.LoadSettings();
    // A 64-bit-view value is another program's: the client reads only its own view.
    EXPECT_STREQ("", model.GetServer());
}

// The per-user value is looked up first, and text in it means on. The stored path is not the
// running program's, so the path itself is not compared.
TEST_F(Settings, AutoStartIsReadFromEitherRunKey) {
    {
        SetValue(HKEY_CURRENT_USER, kRun, "vlpopup", "\"C:\\x\\vlwebclient.exe\"", 0);
        VLPopupModel model;
        model.LoadSettings();
        EXPECT_TRUE(model.IsAutoStart());
    }
    // Removes the per-user value, which would otherwise make the next block pass without the
    // machine's value being read.
    Clean();
    {
        SetValue(HKEY_LOCAL_MACHINE, kRun, "vlpopup", "\"C:\\x\\vlwebclient.exe\"");
        VLPopupModel model;
        model.LoadSettings();
        EXPECT_TRUE(model.IsAutoStart());
    }
    Clean();
    {
        SetValue(HKEY_CURRENT_USER, kRun, "vlpopup", "", 0);  // found but empty: the machine's is not read
        SetValue(HKEY_LOCAL_MACHINE, kRun, "vlpopup", "\"C:\\x\\vlwebclient.exe\"");
        VLPopupModel model;
        model.LoadSettings();
        EXPECT_FALSE(model.IsAutoStart());
    }
}

// A model that was never told SetAllUsers saves under HKEY_CURRENT_USER. The test saves with auto
// start on, saves again with it off, then loads.
TEST_F(Settings, SavePerUser) {
    VLPopupModel model;
    model.SetServer("https://print.example");
    model.SetLocationId("Faculty");
    model.SetAutoStart(true);
    ASSERT_TRUE(model.SaveSettings());
    EXPECT_EQ("https://print.example", GetValue(HKEY_CURRENT_USER, kKey, "Server", 0));
    EXPECT_EQ("Faculty", GetValue(HKEY_CURRENT_USER, kKey, "LocationId", 0));

    char path[MAX_PATH];
    // The model runs inside the test program, so the path it registers is the test program's own.
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string run = GetValue(HKEY_CURRENT_USER, kRun, "vlpopup", 0);
    // Compares only the quoted path, its length plus two quotes: for C:\t.exe that is 8 + 2 = 10
    // characters. Whatever follows the closing quote is left open.
    EXPECT_EQ("\"" + std::string(path) + "\"", run.substr(0, strlen(path) + 2)) << "the full path, quoted";

    model.SetAutoStart(false);
    ASSERT_TRUE(model.SaveSettings());
    // The value must be deleted, not emptied: an empty per-user value would also read as off, but
    // would hide the machine's value.
    EXPECT_EQ("<absent>", GetValue(HKEY_CURRENT_USER, kRun, "vlpopup", 0));

    VLPopupModel loaded;
    loaded.LoadSettings();
    EXPECT_STREQ("https://print.example", loaded.GetServer());
    EXPECT_STREQ("Faculty", loaded.GetLocationId());
    EXPECT_FALSE(loaded.IsAutoStart());
}

// Per-user values win on loading, so any left behind would hide the ones just saved for the
// machine.
TEST_F(Settings, SaveForAllUsersRemovesThePerUserValues) {
    SetValue(HKEY_CURRENT_USER, kKey, "Server", "https://mine", 0);
    SetValue(HKEY_CURRENT_USER, kKey, "LocationId", "Mine", 0);
    SetValue(HKEY_CURRENT_USER, kRun, "vlpopup", "old", 0);

    // This model has not loaded anything, so the save must remove the per-user values without
    // having seen them.
    VLPopupModel model;
    model.SetServer("https://everyone");
    model.SetLocationId("Hall");
    model.SetAllUsers(true);
    model.SetAutoStart(true);
    ASSERT_TRUE(model.SaveSettings());

    EXPECT_EQ("<absent>", GetValue(HKEY_CURRENT_USER, kKey, "Server", 0));
    EXPECT_EQ("<absent>", GetValue(HKEY_CURRENT_USER, kKey, "LocationId", 0));
    EXPECT_EQ("<absent>", GetValue(HKEY_CURRENT_USER, kRun, "vlpopup", 0));
    EXPECT_EQ("https://everyone", GetValue(HKEY_LOCAL_MACHINE, kKey, "Server"));
    EXPECT_EQ("Hall", GetValue(HKEY_LOCAL_MACHINE, kKey, "LocationId"));
    EXPECT_NE("<absent>", GetValue(HKEY_LOCAL_MACHINE, kRun, "vlpopup"));

    VLPopupModel loaded;
    loaded.LoadSettings();
    // Holds only because the per-user Server and LocationId are gone; either one would make the
    // load per user again.
    EXPECT_TRUE(loaded.IsAllUsers());
    EXPECT_STREQ("https://everyone", loaded.GetServer());
    EXPECT_TRUE(loaded.IsAutoStart());

    model.SetAutoStart(false);
    ASSERT_TRUE(model.SaveSettings());
    EXPECT_EQ("<absent>", GetValue(HKEY_LOCAL_MACHINE, kRun, "vlpopup"));
}

// Writes through the registry API to control the byte count: nine bytes are stored, and a reader
// that relied on a stored NUL would run on past the 'a'.
TEST_F(Settings, UnterminatedRegistryStringIsTerminatedInItsBuffer) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr));
    const char raw[] = {'h', 't', 't', 'p', 's', ':', '/', '/', 'a'};  // no NUL stored
    RegSetValueExA(key, "Server", 0, REG_SZ, reinterpret_cast<const BYTE*>(raw), sizeof raw);
    RegCloseKey(key);
    VLPopupModel model;
    model.LoadSettings();
    EXPECT_STREQ("https://a", model.GetServer());
}

// The limit is 512 bytes with the terminator: 8 + 503 = 511 characters just fit, and 512
// characters need 513 bytes.
TEST_F(Settings, ValueThatFillsTheBufferExactlyIsRead) {
    const std::string longest = "https://" + std::string(503, 'a');  // 511 characters and the terminator
    SetValue(HKEY_CURRENT_USER, kKey, "Server", longest, 0);
    SetValue(HKEY_CURRENT_USER, kKey, "LocationId", std::string(511, 'L'), 0);
    VLPopupModel model;
    model.LoadSettings();
    EXPECT_EQ(longest, model.GetServer());
    EXPECT_EQ(std::string(511, 'L'), model.GetLocationId());

    SetValue(HKEY_CURRENT_USER, kKey, "LocationId", std::string(512, 'L'), 0);  // no room for the terminator
    VLPopupModel tooLong;
    tooLong.LoadSettings();
    EXPECT_STREQ("", tooLong.GetLocationId()) << "too long for its buffer: treated as absent";

    HKEY key;
    // Opening is enough here, since the SetValue calls above have created the key.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &key));
    const std::string raw(511, 'R');  // stored without its terminator: it still fits
    // The count of 511 leaves out the NUL, so the 512th byte of the buffer is free for the
    // terminator that the model adds.
    RegSetValueExA(key, "LocationId", 0, REG_SZ, reinterpret_cast<const BYTE*>(raw.data()), 511);
    RegCloseKey(key);
    VLPopupModel unterminated;
    unterminated.LoadSettings();
    EXPECT_EQ(raw, unterminated.GetLocationId());
}

// The trust file reaches the model through LoadSettings, and the save must carry it to the machine
// key along with the server.
TEST_F(Settings, SaveForAllUsersMovesThePerUserTrustFile) {
    SetValue(HKEY_CURRENT_USER, kKey, "Server", "https://mine", 0);
    SetValue(HKEY_CURRENT_USER, kKey, "CAFile", "C:\\u.pem", 0);
    VLPopupModel model;
    model.LoadSettings();
    model.SetAllUsers(true);
    ASSERT_TRUE(model.SaveSettings());
    EXPECT_EQ("<absent>", GetValue(HKEY_CURRENT_USER, kKey, "CAFile", 0));
    EXPECT_EQ("C:\\u.pem", GetValue(HKEY_LOCAL_MACHINE, kKey, "CAFile"));

    VLPopupModel loaded;
    loaded.LoadSettings();
    EXPECT_TRUE(loaded.IsAllUsers());
    EXPECT_EQ("C:\\u.pem", loaded.GetTrustFile());

    // Saving per user again leaves the file where it is, and it still applies.
    loaded.SetAllUsers(false);
    ASSERT_TRUE(loaded.SaveSettings());
    EXPECT_EQ("<absent>", GetValue(HKEY_CURRENT_USER, kKey, "CAFile", 0));
    VLPopupModel again;
    again.LoadSettings();
    // The save wrote Server per user again, so the load is per user although the trust file still
    // comes from the machine.
    EXPECT_FALSE(again.IsAllUsers());
    EXPECT_EQ("C:\\u.pem", again.GetTrustFile());
}

}  // namespace
