/*
 * Checks trace output at two levels: the functions that lay out a line and build a mailslot path,
 * and the Trace object that sends lines. For the object, a fixture creates a mailslot, points the
 * object at it and reads back in the same process what arrived. The mailslot must exist before a
 * line is written, and reading empties it, so an expectation sees just the messages since the
 * previous read. Refused addresses and missing listeners still answer S_OK, so those tests also
 * look at what arrived.
 */
#include "Trace.h"
#include "TraceLine.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <win/Handle.h>

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace kestrine;

namespace {

// wDayOfWeek stays 0 whatever the date, so the result suits only code that ignores the weekday.
SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD ms) {
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    t.wMilliseconds = ms;
    return t;
}

std::string ThisComputer() {
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    // On entry the length is the buffer size including the terminator; on success it comes back as
    // the number of characters without it, which is what the string constructor needs.
    DWORD length = sizeof name;
    return GetComputerNameA(name, &length) ? std::string(name, length) : std::string();
}

TEST(TraceLine, PartsInOrderWithTheirExactLayout) {
    // The machine name is padded to 15 characters and followed by one space, so "HOST" is followed
    // by 12 spaces; a 16-character name is not cut. The hour is padded with a space but minutes
    // and seconds with a zero, and milliseconds take three digits: 4 becomes ".004".
    struct Case {
        std::optional<std::string> machine;
        std::optional<SYSTEMTIME> time;
        const char* prefix;
        const char* message;
        const char* line;
    } cases[] = {
        {std::nullopt, Time(2024, 3, 5, 7, 9, 5, 4), "", "hello", "2024-03-05  7:09:05.004 hello\r\n"},
        {std::nullopt, Time(1999, 12, 31, 23, 59, 59, 999), "", "x", "1999-12-31 23:59:59.999 x\r\n"},
        {std::nullopt, Time(2024, 1, 2, 0, 0, 0, 0), "", "m", "2024-01-02  0:00:00.000 m\r\n"},
        {std::string("PC1"), std::nullopt, "", "m", "PC1             m\r\n"},
        {std::string("A-VERY-LONG-NAME"), std::nullopt, "", "m", "A-VERY-LONG-NAME m\r\n"},
        {std::nullopt, std::nullopt, "ABC", "m", "[ABC] m\r\n"},
        {std::nullopt, std::nullopt, "", "plain", "plain\r\n"},
        {std::string("HOST"), Time(2024, 6, 30, 12, 1, 2, 30), "p", "all",
         "HOST            2024-06-30 12:01:02.030 [p] all\r\n"},
    };
    for (const Case& c : cases) {
        TraceLineParts parts;
        parts.machine = c.machine;
        parts.time = c.time;
        parts.prefix = c.prefix;
        parts.message = c.message;
        EXPECT_EQ(FormatTraceLine(parts), c.line);
    }
}

TEST(TraceLine, MailslotPathsStayInTheMailslotNamespace) {
    // The area must be a single path component, while the name may contain backslashes. ".." is
    // refused only as a whole component of the name, so "a..b" passes and "a\.." does not. Without
    // that rule "..\pipe\x" would lead from the mailslot namespace to a named pipe.
    struct Case {
        const char* area;
        const char* name;
        const char* path;  // "" : nothing is sent
    } cases[] = {
        {"PC7", "Kestrine.Trace", R"(\\.\mailslot\Kestrine.Trace)"},  // this computer: the local mailslot
        {"pc7", "Kestrine.Trace", R"(\\.\mailslot\Kestrine.Trace)"},
        {".", "Kestrine.Trace", R"(\\.\mailslot\Kestrine.Trace)"},
        {"OTHER", "Kestrine.Trace", R"(\\OTHER\mailslot\Kestrine.Trace)"},
        {"*", "Kestrine.Trace", R"(\\*\mailslot\Kestrine.Trace)"},
        {"DOMAIN", "sub\\name", R"(\\DOMAIN\mailslot\sub\name)"},
        {".", "a..b", R"(\\.\mailslot\a..b)"},
        {"..", "x", ""},
        {"a\\b", "x", ""},
        {"\\", "x", ""},
        {"c:", "x", ""},
        {"a/b", "x", ""},
        {".", "..\\pipe\\x", ""},
        {".", "a\\..\\..\\x", ""},
        {".", "a\\..", ""},
        {".", "a/b", ""},
        {".", "a:b", ""},
        {"", "x", ""},
        {".", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MailslotPath(c.area, c.name, "PC7"), c.path) << "[" << c.area << "] [" << c.name << "]";
}

// Matches a stamp together with its trailing space, 24 characters in all. The tens place of the
// hour is a space, 1 or 2, so a zero-padded hour fails. regex_match must consume its whole input,
// which is why callers cut the line to 24 characters first.
const std::regex kStamp(R"(\d{4}-\d\d-\d\d [ 12]\d:\d\d:\d\d\.\d{3} )");

// A mailslot of this test, read from the same process.
class TraceReader : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        // The process id keeps test programs running at the same time apart, and the counter does
        // so for the tests within one process. Creating a mailslot whose name is already taken
        // fails.
        name_ = "kx-trace-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
        // A maximum size of 0 admits messages of any length, and a timeout of 0 makes a read
        // return at once instead of waiting.
        slot_.Reset(CreateMailslotA(("\\\\.\\mailslot\\" + name_).c_str(), 0, 0, nullptr));
        ASSERT_TRUE(slot_);
        ASSERT_EQ(com::CreateObject(trace_), S_OK);
        trace_->put_BroadcastArea(Text(L".").Get());
        trace_->put_BroadcastName(Text(name_).Get());
    }

    static com::Bstr Text(const std::wstring& s) { return com::Bstr(s); }
    // Widens byte by byte, which is right for ASCII only. In both overloads the Bstr is a
    // temporary in calls such as Text(s).Get(), so the pointer is good until the end of that full
    // expression and must not be stored.
    static com::Bstr Text(const std::string& s) { return com::Bstr(std::wstring(s.begin(), s.end())); }

    // Every message waiting in the mailslot.
    std::vector<std::string> Messages() {
        std::vector<std::string> messages;
        DWORD next = 0;
        DWORD waiting = 0;
        while (GetMailslotInfo(slot_.Get(), nullptr, &next, &waiting, nullptr) && next != MAILSLOT_NO_MESSAGE) {
            // The buffer takes the exact size reported for the next message, because a mailslot
            // read into a smaller one fails. One read removes one message, so the vector keeps the
            // boundaries between separate writes.
            std::string message(next, '\0');
            DWORD read = 0;
            if (!ReadFile(slot_.Get(), message.data(), next, &read, nullptr)) break;
            message.resize(read);
            messages.push_back(message);
        }
        return messages;
    }

    std::string OneMessage() {
        const auto messages = Messages();
        // EXPECT rather than ASSERT, since ASSERT needs a function returning void. With no message
        // the failure is recorded and the caller goes on with an empty string. The mailslot is
        // drained either way, so a second call does not return the same message again.
        EXPECT_EQ(messages.size(), 1u);
        return messages.empty() ? std::string() : messages[0];
    }

    std::string name_;
    // The mailslot exists as long as a handle to it is open.
    win::UniqueHandle slot_;
    com::ComPtr<kestrine::Trace> trace_;
};

TEST_F(TraceReader, DefaultLineIsTimeStampAndMessage) {
    ASSERT_EQ(trace_->Write(Text(L"hello").Get()), S_OK);
    const std::string line = OneMessage();
    // Stops the test on a short line, since substr(24) throws when the string has fewer than 24
    // characters.
    ASSERT_GE(line.size(), 24u);
    EXPECT_TRUE(std::regex_match(line.substr(0, 24), kStamp)) << line;
    EXPECT_EQ(line.substr(24), "hello\r\n");
    SYSTEMTIME now;
    GetLocalTime(&now);
    EXPECT_EQ(line.substr(0, 4), std::to_string(now.wYear));
}

TEST_F(TraceReader, TheDefaultAreaReachesThisComputersMailslot) {
    com::ComPtr<kestrine::Trace> fresh;
    ASSERT_EQ(com::CreateObject(fresh), S_OK);
    com::Bstr area;
    ASSERT_EQ(fresh->get_BroadcastArea(area.Put()), S_OK);
    const std::string computer = ThisComputer();
    EXPECT_EQ(area.View(), std::wstring(computer.begin(), computer.end()));
    // Only the name is changed. The area keeps its default, so the message arrives only if the
    // computer's own name leads back to the local mailslot.
    fresh->put_BroadcastName(Text(name_).Get());
    fresh->Write(Text(L"via the computer name").Get());
    EXPECT_NE(OneMessage().find("via the computer name\r\n"), std::string::npos);
}

TEST_F(TraceReader, StampsAndPrefixAsConfigured) {
    std::string machine = ThisComputer();
    if (machine.size() < 15) machine.resize(15, ' ');
    machine += ' ';
    struct Case {
        VARIANT_BOOL time;
        VARIANT_BOOL machine;
        const wchar_t* prefix;
        std::string machinePart;
        bool stamped;
        std::string prefixPart;
    } cases[] = {
        {VARIANT_TRUE, VARIANT_FALSE, nullptr, "", true, ""},
        {VARIANT_TRUE, VARIANT_TRUE, nullptr, machine, true, ""},
        {VARIANT_FALSE, VARIANT_TRUE, nullptr, machine, false, ""},
        {VARIANT_FALSE, VARIANT_FALSE, nullptr, "", false, ""},
        {VARIANT_FALSE, VARIANT_FALSE, L"ABC", "", false, "[ABC] "},
        {VARIANT_FALSE, VARIANT_FALSE, L"", "", false, ""},
        {VARIANT_TRUE, VARIANT_TRUE, L"p", machine, true, "[p] "},
        // Only VARIANT_TRUE (-1) switches a stamp on; 1 leaves it out.
        {1, VARIANT_FALSE, nullptr, "", false, ""},
        {VARIANT_FALSE, 1, nullptr, "", false, ""},
        {1, 1, L"q", "", false, "[q] "},
    };
    for (const Case& c : cases) {
        trace_->put_AutoTimeStamp(c.time);
        trace_->put_AutoMachineStamp(c.machine);
        // The temporary Bstr lives until the whole statement ends, so the pointer stays valid
        // during the call even though it is made inside the conditional.
        trace_->put_Prefix(c.prefix ? Text(std::wstring(c.prefix)).Get() : nullptr);
        VARIANT_BOOL stored = 0;
        trace_->get_AutoTimeStamp(&stored);
        EXPECT_EQ(stored, c.time) << "flags are kept as given";
        trace_->Write(Text(L"msg").Get());
        std::string rest = OneMessage();
        // The full line is kept for failure messages while the parts are cut from the front of the
        // other copy.
        const std::string line = rest;
        EXPECT_EQ(rest.substr(0, c.machinePart.size()), c.machinePart) << line;
        rest.erase(0, c.machinePart.size());
        if (c.stamped) {
            constexpr size_t kStampLength = 24;  // "2024-03-05  7:09:05.004 "
            EXPECT_TRUE(std::regex_match(rest.substr(0, kStampLength), kStamp)) << line;
            rest.erase(0, kStampLength);
        }
        // What is left must be exactly the prefix and message, so a stamp that should have been
        // left out, or parts in the wrong order, show up here.
        EXPECT_EQ(rest, c.prefixPart + "msg\r\n") << line;
    }
}

TEST_F(TraceReader, ValueSendsAsWriteDoes) {
    trace_->put_AutoTimeStamp(VARIANT_FALSE);
    ASSERT_EQ(trace_->put_Value(Text(L"by value").Get()), S_OK);
    EXPECT_EQ(OneMessage(), "by value\r\n");
}

TEST_F(TraceReader, EmptyMessagesSendNothing) {
    EXPECT_EQ(trace_->Write(nullptr), S_OK);
    EXPECT_EQ(trace_->Write(Text(L"").Get()), S_OK);
    // Not even a line with only the time stamp goes out, although that stamp is on by default.
    EXPECT_TRUE(Messages().empty());
}

// Code page 1252 in the test prefix: the e with an acute accent is its byte 0xE9; a CJK
// character and an A with a macron are not in it and become "?", never a look-alike
// (best fit would write a plain A for the latter).
TEST_F(TraceReader, CharactersOutsideTheCodePageAreReplaced) {
    // The bytes expected below are those of code page 1252; under another one the comparison would
    // mean nothing.
    ASSERT_EQ(GetACP(), 1252u);
    trace_->put_AutoTimeStamp(VARIANT_FALSE);
    trace_->put_Prefix(Text(L"p\u0100").Get());
    trace_->Write(Text(L"a\u4e2d\u00e9\u0100b").Get());
    EXPECT_EQ(OneMessage(), "[p?] a?\xE9?b\r\n");
}

// A mailslot name that the code page cannot hold exactly addresses no mailslot: with
// best fit a full-width hyphen would be "-" and reach this test's slot.
TEST_F(TraceReader, ANameOutsideTheCodePageSendsNothing) {
    std::wstring lookAlike(name_.begin(), name_.end());
    for (wchar_t& c : lookAlike)
        if (c == L'-') c = L'\uFF0D';
    trace_->put_BroadcastName(Text(lookAlike).Get());
    EXPECT_EQ(trace_->Write(Text(L"to a look-alike").Get()), S_OK);
    // A call that takes a NUL-terminated string would stop at the embedded NUL and see just name_,
    // the name of the slot being read.
    trace_->put_BroadcastName(Text(name_ + std::string(1, '\0') + "x").Get());
    EXPECT_EQ(trace_->Write(Text(L"to a name cut at a NUL").Get()), S_OK);
    // The good name is restored first, so that the area alone can keep the next message from
    // arriving. With best fit the full-width full stop would become ".", the local computer.
    trace_->put_BroadcastName(Text(name_).Get());
    trace_->put_BroadcastArea(Text(L"\uFF0E").Get());
    EXPECT_EQ(trace_->Write(Text(L"to a look-alike area").Get()), S_OK);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(TraceReader, WithoutAReaderOrWithABadPathNothingFails) {
    trace_->put_BroadcastName(Text(L"kx-nobody-listens-here").Get());
    EXPECT_EQ(trace_->Write(Text(L"lost").Get()), S_OK);
    for (const wchar_t* area : {L"..", L"a\\b", L"c:", L""}) {
        trace_->put_BroadcastArea(Text(std::wstring(area)).Get());
        // The name belongs to a mailslot that exists, so the area is the only reason for nothing
        // to arrive. One check after the loop covers all the writes, because nothing is read in
        // between.
        trace_->put_BroadcastName(Text(name_).Get());
        EXPECT_EQ(trace_->Write(Text(L"refused").Get()), S_OK);
    }
    trace_->put_BroadcastArea(nullptr);
    EXPECT_EQ(trace_->Write(Text(L"refused").Get()), S_OK);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(TraceReader, PropertiesAndTheirDefaults) {
    com::ComPtr<kestrine::Trace> fresh;
    ASSERT_EQ(com::CreateObject(fresh), S_OK);
    com::Bstr text;
    ASSERT_EQ(fresh->get_Prefix(text.Put()), S_OK);
    // A null BSTR and an empty one both have length 0, so the length check alone could not tell
    // them apart.
    EXPECT_FALSE(text.IsNull()) << "a null prefix reads as an empty string";
    EXPECT_EQ(text.Length(), 0u);
    ASSERT_EQ(fresh->get_BroadcastName(text.Put()), S_OK);
    EXPECT_EQ(text.View(), L"Kestrine.Trace");
    VARIANT_BOOL flag = 0;
    fresh->get_AutoTimeStamp(&flag);
    EXPECT_EQ(flag, VARIANT_TRUE);
    // The flag still holds VARIANT_TRUE from the getter before, so the expectation also proves
    // that this getter writes its result.
    fresh->get_AutoMachineStamp(&flag);
    EXPECT_EQ(flag, VARIANT_FALSE);
    EXPECT_EQ(fresh->get_Prefix(nullptr), E_POINTER);
    EXPECT_EQ(fresh->get_AutoTimeStamp(nullptr), E_POINTER);
    fresh->put_BroadcastName(nullptr);
    ASSERT_EQ(fresh->get_BroadcastName(text.Put()), S_OK);
    EXPECT_EQ(text.Length(), 0u);
}

TEST_F(TraceReader, LinesOfTwoThreadsNeverInterleave) {
    trace_->put_AutoTimeStamp(VARIANT_FALSE);
    constexpr int kLines = 300;
    const std::string padding(200, '.');
    // Both threads write through the one Trace object. Each line carries its thread's letter and a
    // running number, from which the check below can tell whose line it is and where it belongs.
    auto writer = [&](char thread) {
        for (int i = 0; i < kLines; ++i) {
            const std::string text = std::string(1, thread) + " " + std::to_string(i) + " " + padding;
            trace_->Write(Text(text).Get());
        }
    };
    // Read while the threads write: Wine's mailslots hold only so much unread data
    // before a write waits for the reader.
    std::atomic<bool> writing{true};
    std::vector<std::string> lines;
    std::thread reader([&]() {
        for (;;) {
            // The flag is read before the mailslot is drained. Once it is seen false both writers
            // have been joined, so the drain that follows collects everything left; read
            // afterwards, it could end the loop with late lines still waiting.
            const bool last = !writing;
            const std::vector<std::string> some = Messages();
            lines.insert(lines.end(), some.begin(), some.end());
            if (last) break;
            if (some.empty()) Sleep(1);
        }
    });
    std::thread a(writer, 'A');
    std::thread b(writer, 'B');
    a.join();
    b.join();
    writing = false;
    reader.join();
    // The vector needs no lock: only the reader touches it until the join.
    ASSERT_EQ(lines.size(), 2u * kLines);
    int next[2] = {0, 0};
    for (const std::string& line : lines) {
        const int thread = line[0] - 'A';
        // Must come before the index is used, as a damaged line could start with any character.
        ASSERT_TRUE(thread == 0 || thread == 1) << line;
        // Each thread has its own counter, so A 0, B 0, A 1 passes, while A 1 ahead of A 0, or a
        // line with pieces of both threads, fails.
        EXPECT_EQ(line, std::string(1, line[0]) + " " + std::to_string(next[thread]++) + " " + padding + "\r\n");
    }
    EXPECT_EQ(next[0], kLines);
    EXPECT_EQ(next[1], kLines);
}

}  // namespace
