/*
 * Checks the client's log by its result: a test points USERPROFILE at a scratch folder, builds a
 * ClientLogger, writes through it and then reads the file back. The order matters, since the
 * environment has to be set before the logger is constructed, and the inner blocks destroy the
 * logger before the file is read. Written lines start with a stamp of 20 characters, which the
 * tests cut off to compare the text. Stamp formatting is also tested alone, without a file.
 */
#include "ClientLogger.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

using testing_support::ReadWholeFile;
using testing_support::ScopedEnv;
using testing_support::ScratchDir;

namespace {

const char* kLogName = ".vlwebclient.log";

// Splits at CR LF only. A closing line end adds no empty entry, while text after the last one is
// kept: "a\r\nb" and "a\r\nb\r\n" both give two lines. The exact line counts in the tests depend
// on this.
std::vector<std::string> Lines(const std::string& content) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < content.size()) {
        const size_t end = content.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(content.substr(start));
            break;
        }
        lines.push_back(content.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The blank in place of a leading zero keeps the stamp at a fixed width: 10 for the date, 1 blank,
// 8 for the time and 1 blank make 20, at 9 o'clock as at 23.
TEST(ClientLogger, StampPadsTheHourWithABlank) {
    struct Case {
        WORD year, month, day, hour, minute, second;
        const char* expected;
    } cases[] = {
        {2025, 1, 31, 9, 5, 3, "2025-01-31  9:05:03 "},
        {2025, 12, 1, 23, 59, 59, "2025-12-01 23:59:59 "},
        {2026, 6, 9, 0, 0, 0, "2026-06-09  0:00:00 "},
    };
    for (const auto& c : cases) {
        SYSTEMTIME time{};
        time.wYear = c.year;
        time.wMonth = c.month;
        time.wDay = c.day;
        time.wHour = c.hour;
        time.wMinute = c.minute;
        time.wSecond = c.second;
        char stamp[kLogStampSize];
        FormatLogStamp(time, stamp);
        EXPECT_STREQ(c.expected, stamp);
    }
}

TEST(ClientLogger, WritesStampedLinesInTheProfileFolder) {
    ScratchDir profile;
    ScopedEnv home("USERPROFILE", profile.Path().c_str());
    ScopedEnv debug("VLWEBCLIENT_DEBUG", nullptr);
    {
        ClientLogger logger(kLogName);
        ASSERT_TRUE(logger.IsOpen());
        logger.WriteLine("Connecting to server: https://print.example:7773");
        logger.WriteErrorLine("Failed to connect: Connection refused.");
        logger.WriteFormattedLine("Retry %d...", 2);
        logger.WriteLine("Sending request:\r\nPOST / HTTP/1.0");  // own line ends stay inside
    }
    const auto lines = Lines(ReadWholeFile(profile.File(kLogName)));
    // Four writes give five lines, because the last text carries a line end of its own.
    ASSERT_EQ(5u, lines.size());
    const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} [ 12]\d:\d{2}:\d{2} )");
    EXPECT_TRUE(std::regex_search(lines[0], stamp)) << lines[0];
    EXPECT_EQ("Connecting to server: https://print.example:7773", lines[0].substr(20));
    EXPECT_EQ("Failed to connect: Connection refused.", lines[1].substr(20));
    EXPECT_EQ("Retry 2...", lines[2].substr(20));
    EXPECT_EQ("Sending request:", lines[3].substr(20));
    // Compared whole: the stamp is put once per write, so the second line of a text has none.
    EXPECT_EQ("POST / HTTP/1.0", lines[4]);
}

TEST(ClientLogger, DebugLinesOnlyForExactlyOne) {
    const struct {
        const char* value;  // nullptr: variable not set
        bool written;
    } cases[] = {{"1", true}, {"true", false}, {" 1", false}, {"10", false}, {"", false}, {nullptr, false}};
    for (const auto& c : cases) {
        // A fresh folder per case, so that no line of an earlier case can be found in this one's
        // log.
        ScratchDir profile;
        ScopedEnv home("USERPROFILE", profile.Path().c_str());
        ScopedEnv debug("VLWEBCLIENT_DEBUG", c.value);
        {
            ClientLogger logger(kLogName);
            logger.WriteDebugLine("Checking for new print jobs");
            logger.WriteLine("always");
        }
        const std::string content = ReadWholeFile(profile.File(kLogName));
        EXPECT_EQ(c.written, content.find("Checking for new print jobs") != std::string::npos)
            << "VLWEBCLIENT_DEBUG=" << (c.value ? c.value : "(unset)");
        // Shows that the log was written at all; without it, a missing debug line would prove
        // nothing.
        EXPECT_NE(std::string::npos, content.find("always"));
    }
}

// Each logger is a temporary that is destroyed at the end of its statement, so the second one is
// built only after the first is gone.
TEST(ClientLogger, EachStartEmptiesThePreviousLog) {
    ScratchDir profile;
    ScopedEnv home("USERPROFILE", profile.Path().c_str());
    { ClientLogger(kLogName).WriteLine("first run"); }
    { ClientLogger(kLogName).WriteLine("second run"); }
    const std::string content = ReadWholeFile(profile.File(kLogName));
    EXPECT_EQ(std::string::npos, content.find("first run"));
    EXPECT_NE(std::string::npos, content.find("second run"));
}

TEST(ClientLogger, NoProfileOrTooLongPathMeansNoLogFile) {
    {
        ScopedEnv home("USERPROFILE", nullptr);
        ClientLogger logger(kLogName);
        EXPECT_FALSE(logger.IsOpen());
        logger.WriteLine("dropped");  // must not crash
    }
    {
        ScratchDir profile;
        // The lengths add up to 301 characters whatever the scratch path's own length, well over
        // MAX_PATH (260). The scratch path must be shorter than 300, or the unsigned subtraction
        // wraps.
        const std::string longProfile = profile.Path() + "\\" + std::string(300 - profile.Path().size(), 'p');
        ScopedEnv home("USERPROFILE", longProfile.c_str());
        ClientLogger logger(kLogName);
        EXPECT_FALSE(logger.IsOpen());
    }
    {
        // A path that fits the profile buffer but not with the file name appended: no
        // cut path naming another file.
        ScratchDir profile;
        // Comes to 259 characters, which with the null just fills MAX_PATH. The backslash and the
        // 16 characters of the log name would make 276.
        const std::string nearlyFull = profile.Path() + "\\" + std::string(258 - profile.Path().size(), 'q');
        CreateDirectoryA(nearlyFull.c_str(), nullptr);
        ScopedEnv home("USERPROFILE", nearlyFull.c_str());
        ClientLogger logger(kLogName);
        EXPECT_FALSE(logger.IsOpen());
        RemoveDirectoryA(nearlyFull.c_str());
    }
}

// The profile folder and the debug switch are taken as they are, never as look-alikes:
// the log of a profile "\u0141ukasz" is not written into "Lukasz", another user's folder,
// and a full-width one does not switch debug lines on.
TEST(ClientLogger, ProfileAndDebugSwitchAreReadExactly) {
    ScratchDir scratch;
    const std::wstring base(scratch.Path().begin(), scratch.Path().end());
    const std::wstring own = base + L"\\\u0141ukasz";
    const std::wstring other = base + L"\\Lukasz";
    const std::wstring log = std::wstring(L"\\") + std::wstring(kLogName, kLogName + strlen(kLogName));
    // Cleans up even when an ASSERT leaves the test early. The log goes before its folder, since
    // RemoveDirectoryW takes only an empty one, and being declared after `scratch` this runs
    // before the scratch folder's own removal.
    struct Folders {
        std::wstring own, other, log;
        ~Folders() {
            for (const auto* folder : {&own, &other}) {
                DeleteFileW((*folder + log).c_str());
                RemoveDirectoryW(folder->c_str());
            }
        }
    } folders{own, other, log};
    ASSERT_TRUE(CreateDirectoryW(own.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(other.c_str(), nullptr));
    // Set through the wide call, as a narrow string may not be able to hold these characters. The
    // variables are cleared by hand below, so no ASSERT may stand in between: its early return
    // would leave them set for later tests.
    SetEnvironmentVariableW(L"USERPROFILE", own.c_str());
    SetEnvironmentVariableW(L"VLWEBCLIENT_DEBUG", L"\uff11");
    {
        ClientLogger logger(kLogName);
        EXPECT_TRUE(logger.IsOpen());
        logger.WriteDebugLine("Checking for new print jobs");
        logger.WriteLine("always");
    }
    SetEnvironmentVariableW(L"USERPROFILE", nullptr);
    SetEnvironmentVariableW(L"VLWEBCLIENT_DEBUG", nullptr);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((other + log).c_str())) << "written for another user";
    HANDLE file = CreateFileW((own + log).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << "no log in the user's own profile";
    // Zero-filled and read one byte short, so the text is always terminated for strstr.
    char content[512] = {};
    DWORD read = 0;
    ReadFile(file, content, sizeof content - 1, &read, nullptr);
    CloseHandle(file);
    EXPECT_NE(nullptr, strstr(content, "always"));
    EXPECT_EQ(nullptr, strstr(content, "Checking for new print jobs")) << "a look-alike switched debug lines on";
}

TEST(ClientLogger, LinesOfTwoThreadsNeverInterleave) {
    ScratchDir profile;
    ScopedEnv home("USERPROFILE", profile.Path().c_str());
    constexpr int kLinesPerThread = 2000;
    {
        ClientLogger logger(kLogName);
        // Both threads share one logger by reference, so they must be joined before the block ends
        // and destroys it. Each writes 200 copies of its own letter, which makes a mixed line
        // recognisable.
        auto writer = [&logger](char mark) {
            const std::string text(200, mark);
            for (int i = 0; i < kLinesPerThread; ++i) logger.WriteLine(text.c_str());
        };
        std::thread a(writer, 'a');
        std::thread b(writer, 'b');
        a.join();
        b.join();
    }
    const auto lines = Lines(ReadWholeFile(profile.File(kLogName)));
    ASSERT_EQ(2u * kLinesPerThread, lines.size());
    int countA = 0;
    for (const auto& line : lines) {
        // 20 characters of stamp and 200 of text; a torn or merged line has another length.
        ASSERT_EQ(220u, line.size());
        const std::string body = line.substr(20);
        const bool allA = body == std::string(200, 'a');
        ASSERT_TRUE(allA || body == std::string(200, 'b')) << line;
        countA += allA;
    }
    // With 4000 lines in total, each wholly of one letter, 2000 of 'a' leave 2000 of 'b': neither
    // thread lost a line.
    EXPECT_EQ(kLinesPerThread, countA);
}

}  // namespace
