// Kiosk user detection over real registry values and ini files in the test prefix.
#include "UserInfo.h"

#include "KioskSources.h"

#include <gtest/gtest.h>

namespace {

const char* kMyPC = "SOFTWARE\\MyPC3\\Service";
const char* kLibShield = "SOFTWARE\\WOW6432Node\\LibShield";
const char* kPCRes = "Software\\Interface Software\\PCRes";
const char* kEnvironment = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

using UserDetection = CleanKioskSources;

TEST_F(UserDetection, WindowsUserAndComputer) {
    UserInfo info;
    char user[256], computer[256];
    DWORD size = sizeof user;
    GetUserNameA(user, &size);
    // GetUserNameA overwrote size with the length of the user name, so the full capacity must be
    // restored or the computer name might not fit.
    size = sizeof computer;
    GetComputerNameA(computer, &size);
    EXPECT_STREQ(user, info.GetUser());
    EXPECT_STREQ(computer, info.GetComputer());
    EXPECT_STREQ("", info.GetMyPCName());
    EXPECT_STREQ("", info.GetCompriseCardNo());
}

TEST_F(UserDetection, Sources) {
    // One row per kiosk setup: prepare writes the sources, and the six strings are what the
    // getters in the loop below must return, in the same order. The lambdas capture nothing, which
    // is what lets them convert to plain function pointers; the path constants they use have
    // static storage.
    struct Case {
        const char* name;
        void (*prepare)();
        const char* mypc;
        const char* pcres;
        const char* sam;
        const char* sam11;
        const char* netloan;
        const char* libki;
    };
    const Case cases[] = {
        {"MyPC", [] { SetValue(HKEY_LOCAL_MACHINE, kMyPC, "UserName", "ann"); }, "ann", "", "", "", "", ""},
        {"empty MyPC falls back to LibShield",
         [] {
             // An empty name counts as no name here, so the search goes on to LibShield and yields
             // "bob". A name beyond the code page behaves differently, as a later row shows.
             SetValue(HKEY_LOCAL_MACHINE, kMyPC, "UserName", "");
             SetValue(HKEY_LOCAL_MACHINE, kLibShield, "LastUser", "bob", 0);
         },
         "bob", "", "", "", "", ""},
        {"MyPC wins over LibShield",
         [] {
             SetValue(HKEY_LOCAL_MACHINE, kMyPC, "UserName", "ann");
             SetValue(HKEY_LOCAL_MACHINE, kLibShield, "LastUser", "bob", 0);
         },
         "ann", "", "", "", "", ""},
        {"PCRes", [] { SetValue(HKEY_CURRENT_USER, kPCRes, "Current User", "carl", 0); }, "", "carl", "", "", "", ""},
        {"SAM", [] { WriteIni(kSam, "assign|778899|PC1"); }, "", "", "778899", "", "", ""},
        {"SAM with one bar", [] { WriteIni(kSam, "assign|778899"); }, "", "", "", "", "", ""},
        {"SAM 10 wins over SAM",
         [] {
             // The SAM card number is the text between the two bars, here 778899. SAM 10 takes the
             // text from the equals sign to the blank, here 445566, and fills the same field, so
             // just one of them can show.
             WriteIni(kSam, "assign|778899|PC1");
             WriteIni(kSam10, "card=445566 x=1");
         },
         "", "", "445566", "", "", ""},
        {"SAM 10 without a blank yields nothing",
         [] {
             WriteIni(kSam, "assign|778899|PC1");
             // With no blank to end the number, SAM 10 gives no card and the SAM file's 778899 is
             // used.
             WriteIni(kSam10, "card=445566");
         },
         "", "", "778899", "", "", ""},
        {"SAM 11", [] { WriteIni(kSam11, "SC-42"); }, "", "", "", "SC-42", "", ""},
        {"Netloan is its own field",
         [] { SetValue(HKEY_LOCAL_MACHINE, kEnvironment, "NL_USERNAME", "dora", 0); }, "", "", "", "", "dora", ""},
        {"Libki", [] { WriteLibki("eve"); }, "", "", "", "", "", "eve"},
        // A name that the code page cannot carry is sent as no name: never as its look-alike
        // ("\u0100nn" as "Ann"), nor as the next source's.
        {"MyPC beyond the code page, with a LibShield name beside it",
         [] {
             SetValue(HKEY_LOCAL_MACHINE, kMyPC, "UserName", std::wstring(L"\u0100nn"));
             // "bob" is a usable name, yet it must not appear: a MyPC name that cannot be
             // converted still ends the search, unlike an empty one.
             SetValue(HKEY_LOCAL_MACHINE, kLibShield, "LastUser", "bob", 0);
         },
         "", "", "", "", "", ""},
        {"LibShield beyond",
         [] { SetValue(HKEY_LOCAL_MACHINE, kLibShield, "LastUser", std::wstring(L"b\u014db"), 0); }, "", "", "", "",
         "", ""},
        {"PCRes beyond",
         [] { SetValue(HKEY_CURRENT_USER, kPCRes, "Current User", std::wstring(L"c\uff41rl"), 0); }, "", "", "", "",
         "", ""},
        {"Netloan beyond",
         [] { SetValue(HKEY_LOCAL_MACHINE, kEnvironment, "NL_USERNAME", std::wstring(L"d\u014dra"), 0); }, "", "", "",
         "", "", ""},
        {"SAM beyond", [] { WriteIni(kSam, std::wstring(L"assign|7788\uff19|PC1")); }, "", "", "", "", "", ""},
        {"SAM 11 beyond", [] { WriteIni(kSam11, std::wstring(L"SC-\uff14\uff12")); }, "", "", "", "", "", ""},
        {"Libki beyond", [] { WriteLibki(std::wstring(L"\u0112ve")); }, "", "", "", "", "", ""},
        {"what the code page holds is taken",
         [] {
             // The expected text holds the single byte FC for this letter, so the row needs a code
             // page such as Windows-1252 that maps it there.
             SetValue(HKEY_LOCAL_MACHINE, kMyPC, "UserName", std::wstring(L"M\u00fcller"));
             WriteLibki(std::wstring(L"J\u00f6rg"));
         },
         "M\xFCller", "", "", "", "", "J\xF6rg"},
    };
    for (const auto& c : cases) {
        // The fixture prepares a test once, not once per row, so registry values and files of the
        // previous row are removed here. Otherwise a leftover MyPC name would hide the LibShield
        // one.
        Clean();
        RemoveFiles();
        c.prepare();
        // Created after prepare, so that it meets the sources of this row.
        UserInfo info;
        EXPECT_STREQ(c.mypc, info.GetMyPCName()) << c.name;
        EXPECT_STREQ(c.pcres, info.GetEnvisionwareName()) << c.name;
        EXPECT_STREQ(c.sam, info.GetCompriseCardNo()) << c.name;
        EXPECT_STREQ(c.sam11, info.GetCompriseSmartCardId()) << c.name;
        EXPECT_STREQ(c.netloan, info.GetNetloanUserName()) << c.name;
        EXPECT_STREQ(c.libki, info.GetLibkiUserName()) << c.name;
    }
}

// In the poll cycle a Libki or SAM 11 name that the code page cannot carry replaces the
// last one: the earlier patron's name is not sent on.
TEST_F(UserDetection, PerCycleNamesTheCodePageCannotCarryAreEmpty) {
    char value[256] = "eve";
    WriteLibki(std::wstring(L"\u0112ve"));
    // True with an empty result means that a value was found and has replaced the old one.
    // Returning false would leave a caller unable to tell this from no value at all.
    EXPECT_TRUE(ReadLibkiName(value, sizeof value));
    EXPECT_STREQ("", value) << "the earlier patron's name is not kept";
    // The buffer is filled again so that the empty string below has to come from the SAM 11 read
    // and not from the Libki one.
    strcpy(value, "SC-1");
    WriteIni(kSam11, std::wstring(L"SC-\uff14\uff12"));
    EXPECT_TRUE(ReadSam11SmartCardId(value, sizeof value));
    EXPECT_STREQ("", value);
}

TEST_F(UserDetection, LongValuesAreCutToTheField) {
    SetValue(HKEY_LOCAL_MACHINE, kMyPC, "UserName", std::string(400, 'm'));
    UserInfo info;
    // 400 characters go in and 255 come out, which with the terminator makes 256 bytes. The
    // comparison is by content, since one side is a std::string.
    EXPECT_EQ(std::string(255, 'm'), info.GetMyPCName());
}

TEST_F(UserDetection, PerCycleSources) {
    char value[256] = "stale";
    // The buffer is emptied even when nothing is found, so a caller cannot go on using an earlier
    // MyPC name.
    EXPECT_FALSE(ReadMyPCName(value, sizeof value));
    EXPECT_STREQ("", value) << "MyPC starts from an empty name";

    strcpy(value, "stale");
    // Libki differs from MyPC: without a value it returns false and leaves the buffer alone, so
    // the caller's last name stays in force.
    EXPECT_FALSE(ReadLibkiName(value, sizeof value));
    EXPECT_STREQ("stale", value) << "no Libki value keeps the previous one";
    WriteLibki("");
    EXPECT_FALSE(ReadLibkiName(value, sizeof value)) << "an empty value yields nothing";
    WriteLibki("eve");
    EXPECT_TRUE(ReadLibkiName(value, sizeof value));
    EXPECT_STREQ("eve", value);

    WriteIni(kSam11, "SC-1");
    // The buffer still holds "eve" from the Libki read, so this also shows that a found card id
    // overwrites what was there.
    EXPECT_TRUE(ReadSam11SmartCardId(value, sizeof value));
    EXPECT_STREQ("SC-1", value);
}

}  // namespace
