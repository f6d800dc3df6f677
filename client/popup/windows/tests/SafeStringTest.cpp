/*
 * Checks bounded string copy, append, length and prefix comparison against tables and a few direct
 * calls. Each copy row sets up a destination with guard bytes behind it, picks one of four
 * functions from its count and append fields, and then compares text, return value and guards.
 * Invalid arguments are tested apart from the table, since there the destination must stay
 * untouched.
 */
#include "SafeString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CopyCase {
    const char* name;
    size_t size;          // destination size
    std::string initial;  // destination content before the call (for appends)
    std::string source;
    size_t count;         // for the N forms; SIZE_MAX means the plain form
    bool append;
    std::string expected;
    bool expectSuccess;
};

// Lets each row of the table run and fail as a test of its own.
class SafeStringCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(SafeStringCopy, CutsTerminatesAndAnswers) {
    const CopyCase& c = GetParam();
    // The eight X bytes start at index size, right behind what the function is told it may use.
    std::string buffer(c.size + 8, 'X');  // guard bytes after the destination
    std::copy(c.initial.begin(), c.initial.end(), buffer.begin());
    // A row's initial text must be shorter than size. At equal length this terminator would
    // overwrite the first guard byte.
    buffer[c.initial.size()] = '\0';

    char* result;
    if (c.append) {
        result = c.count == SIZE_MAX ? SafeStrCat(&buffer[0], c.size, c.source.c_str())
                                     : SafeStrCatN(&buffer[0], c.size, c.source.c_str(), c.count);
    } else {
        result = c.count == SIZE_MAX ? SafeStrCopy(&buffer[0], c.size, c.source.c_str())
                                     : SafeStrCopyN(&buffer[0], c.size, c.source.c_str(), c.count);
    }
    // Read as a C string, so a cut copy must also be terminated: "hello" into 5 bytes leaves
    // "hell" and the zero.
    EXPECT_EQ(c.expected, std::string(buffer.c_str())) << c.name;
    // Success means that everything asked for fitted. Three characters of "hello" requested and
    // copied is a success; five requested into 4 bytes is not, though "hel" is still written.
    EXPECT_EQ(c.expectSuccess, result == &buffer[0]) << c.name;
    EXPECT_EQ(std::string(8, 'X'), buffer.substr(c.size)) << c.name << ": wrote past the destination";
}

const std::string k300(300, 'a');

INSTANTIATE_TEST_SUITE_P(
    Table, SafeStringCopy,
    ::testing::Values(
        CopyCase{"copy fits", 16, "", "hello", SIZE_MAX, false, "hello", true},
        CopyCase{"copy exactly size-1", 6, "", "hello", SIZE_MAX, false, "hello", true},
        CopyCase{"copy cut at size-1", 5, "", "hello", SIZE_MAX, false, "hell", false},
        CopyCase{"300 into 256", 256, "", k300, SIZE_MAX, false, std::string(255, 'a'), false},
        CopyCase{"copy empty", 4, "abc", "", SIZE_MAX, false, "", true},
        CopyCase{"copyN fewer than text", 16, "", "hello", 3, false, "hel", true},
        CopyCase{"copyN count beyond text", 16, "", "hello", 50, false, "hello", true},
        CopyCase{"copyN cut by size", 4, "", "hello", 5, false, "hel", false},
        CopyCase{"cat fits", 16, "ab", "cd", SIZE_MAX, true, "abcd", true},
        CopyCase{"cat cut", 5, "ab", "cdef", SIZE_MAX, true, "abcd", false},
        CopyCase{"cat into full buffer", 3, "ab", "c", SIZE_MAX, true, "ab", false},
        CopyCase{"catN part", 16, "ab", "cdef", 2, true, "abcd", true},
        CopyCase{"catN cut", 4, "ab", "cdef", 3, true, "abc", false}),
    [](const ::testing::TestParamInfo<CopyCase>& info) {
        // Test names may hold only letters, digits and underscores. Row names must therefore still
        // differ once their other characters are replaced, or registration fails on the duplicate.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// Sizes of 0 and of 2147483648, which is 2 to the power of 31, are both refused with null before
// anything is written.
TEST(SafeString, InvalidArgumentsLeaveTheDestinationAlone) {
    char buffer[8] = "keep";
    EXPECT_EQ(nullptr, SafeStrCopy(buffer, 0, "x"));
    EXPECT_EQ(nullptr, SafeStrCopy(buffer, 2147483648u, "x"));
    EXPECT_STREQ("keep", buffer);
    EXPECT_EQ(nullptr, SafeStrCopy(nullptr, 8, "x"));

    // Exactly four characters and no room for a zero. Appending has to find the end of the text
    // first, and must give up at the size limit without changing the last byte.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(nullptr, SafeStrCat(unterminated, sizeof unterminated, "x"));
    EXPECT_EQ('d', unterminated[3]);
}

// The second argument caps the scan, so "hello" with a limit of 3 gives 3, and null counts as
// empty.
TEST(SafeString, Length) {
    EXPECT_EQ(0u, SafeStrLen(nullptr, 10));
    EXPECT_EQ(0u, SafeStrLen("", 10));
    EXPECT_EQ(5u, SafeStrLen("hello", 10));
    EXPECT_EQ(3u, SafeStrLen("hello", 3));
}

struct PrefixCase {
    const char* a;
    const char* b;
    size_t count;
    int expected;
};

TEST(PrefixCompare, Table) {
    const PrefixCase cases[] = {
        {"", "x", 0, -1},           // empty before non-empty, whatever the count
        {"", "x", 100, -1},
        {"x", "", 0, 1},
        {"", "", 5, 0},
        {"abc", "xyz", 0, 0},       // count 0 compares nothing
        {"http", "http://", 7, 0},  // count cut to the shorter text
        {"https://", "http://", 5, 1},
        {"http://", "https://", 5, -1},
        {"abc", "abd", 2, 0},
        {"abc", "abd", 3, -1},
        {"abd", "abc", 3, 1},
        {"ABC", "abc", 3, 1},       // case-sensitive
        {"/action/user/UserLoginAction?x", "/action/user/UserLoginAction", 28, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, PrefixCompare(c.a, c.b, c.count)) << '"' << c.a << "\" vs \"" << c.b << "\" over "
                                                                << c.count;
    }
}

}  // namespace
