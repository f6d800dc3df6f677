// The toolkit's narrowing: which flags each code page takes when no best-fit mapping is
// wanted (Windows refuses WC_NO_BEST_FIT_CHARS and the default-character arguments on
// some code pages, which Wine accepts), and the exact conversion for names, paths and
// secrets (which leaves no copy of them behind).
#include <win/Text.h>

#include <HeapSearch.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>
#include <string>

namespace {

TEST(NoBestFitFlags, CodePagesWindowsRestrictsTakeNoFlagsAndNoDefaultCharacter) {
    std::vector<UINT> restricted = {65001, 65000, 54936, 42};
    for (UINT page = 50220; page <= 50229; ++page) restricted.push_back(page);
    for (UINT page = 57002; page <= 57011; ++page) restricted.push_back(page);
    for (UINT page : restricted) {
        const win::NarrowingFlags how = win::NoBestFitFlags(page);
        EXPECT_EQ(how.flags, 0u) << "code page " << page;
        EXPECT_FALSE(how.defaultCharacterArguments) << "code page " << page;
    }
}

TEST(NoBestFitFlags, OtherCodePagesRefuseBestFit) {
    for (UINT page : {1252u, 1250u, 1251u, 932u, 936u, 949u, 950u, 874u, 437u, 850u, 20127u, 50219u, 50230u,
                      57001u, 57012u, 54935u, 65002u, 41u, 43u}) {
        const win::NarrowingFlags how = win::NoBestFitFlags(page);
        EXPECT_EQ(how.flags, static_cast<DWORD>(WC_NO_BEST_FIT_CHARS)) << "code page " << page;
        EXPECT_TRUE(how.defaultCharacterArguments) << "code page " << page;
    }
}

TEST(NoBestFitFlags, TheAnsiCodePageIsTheSystemsOne) {
    const win::NarrowingFlags ansi = win::NoBestFitFlags(CP_ACP);
    const win::NarrowingFlags system = win::NoBestFitFlags(GetACP());
    EXPECT_EQ(ansi.flags, system.flags);
    EXPECT_EQ(ansi.defaultCharacterArguments, system.defaultCharacterArguments);
}

TEST(ToMultiByteExact, GivesTheSameCharactersOrNothing) {
    const std::optional<std::string> refused;
    const struct {
        const wchar_t* text;
        UINT page;
        std::optional<std::string> expected;
    } cases[] = {
        {L"Software\\Kestrine", 1252, std::string("Software\\Kestrine")},
        {L"", 1252, std::string()},
        {L"caf\x00E9 \x20AC", 1252, std::string("caf\xE9 \x80")},
        {L"a\xFF3C" L"b", 1252, refused},     // full-width backslash: best fit would give '\'
        {L"a\xFF0E" L"b", 1252, refused},     // full-width full stop
        {L"\x0100", 1252, refused},           // A with macron: best fit would give 'A'
        {L"\x3042", 1252, refused},           // hiragana a
        {L"a\xFF3C" L"b", 932, std::string("a\x81\x5F" "b")},  // 932 holds it as itself
        {L"\x3042", 932, std::string("\x82\xA0")},
        {L"caf\x00E9", 65001, std::string("caf\xC3\xA9")},
        {L"a\xD800" L"b", 65001, refused},    // a lone surrogate has no UTF-8 form
        {L"\xDC00", 65001, refused},
        {L"\xD83D\xDE00", 65001, std::string("\xF0\x9F\x98\x80")},  // a pair is one character
    };
    for (const auto& c : cases) {
        const std::optional<std::string> converted = win::ToMultiByteExact(c.text, c.page);
        EXPECT_EQ(converted, c.expected) << "code page " << c.page << ", case " << (&c - cases);
    }
}

// Pass phrases and plain text go through the exact conversion: once it has returned, no
// copy of them is left in the process's heaps, neither the UTF-16 text of a round trip
// nor the bytes of a refused text (the texts themselves are in the image, not a heap).
TEST(ToMultiByteExact, LeavesNoCopyOfTheTextInTheHeaps) {
    static const wchar_t kept[] =
        L"kept through UTF-8 by a round trip: 4d8e1a7c09b3f265 e7a0c3d95b1f8264 1c6b9e0f3a7d5482 end";
    static const wchar_t surrogate[] =
        L"refused by UTF-8 for its lone surrogate: 8f2c5a1e7d0b3964 0a9e3f7c6b2d1854 5e1b9c7a \xD800";
    static const wchar_t missing[] =
        L"refused by 1252 for a hiragana character: 2b7e0d9c4f1a6835 93c1e8a0d5f7b264 7f3a0c9e \x3042";
    char surrogateBytes[sizeof surrogate / sizeof surrogate[0]];
    char missingBytes[sizeof missing / sizeof missing[0]];
    testing_support::Narrowed(surrogate, surrogateBytes);
    testing_support::Narrowed(missing, missingBytes);
    const std::optional<std::string> utf8 = win::ToMultiByteExact(kept, 65001);
    const bool keptLeft = testing_support::MiddleFoundInHeaps(kept);
    const std::optional<std::string> noUtf8 = win::ToMultiByteExact(surrogate, 65001);
    const bool surrogateLeft =
        testing_support::MiddleFoundInHeaps(surrogate) || testing_support::MiddleFoundInHeaps(surrogateBytes);
    const std::optional<std::string> no1252 = win::ToMultiByteExact(missing, 1252);
    const bool missingLeft = testing_support::MiddleFoundInHeaps(missingBytes);

    ASSERT_TRUE(utf8.has_value());
    EXPECT_EQ(*utf8, std::string(kept, kept + sizeof kept / sizeof kept[0] - 1));
    EXPECT_FALSE(noUtf8.has_value());
    EXPECT_FALSE(no1252.has_value());
    EXPECT_FALSE(keptLeft) << "the round trip's UTF-16 copy is left";
    EXPECT_FALSE(surrogateLeft) << "a copy of the text refused by UTF-8 is left";
    EXPECT_FALSE(missingLeft) << "the bytes of the text refused by 1252 are left";
}

TEST(ToMultiByteNoBestFit, AMissingCharacterBecomesTheDefaultCharacterNeverALookAlike) {
    EXPECT_EQ(win::ToMultiByteNoBestFit(L"a\xFF3C" L"b", 1252), std::optional<std::string>("a?b"));
    EXPECT_EQ(win::ToMultiByteNoBestFit(L"\x0100", 1252), std::optional<std::string>("?"));
    EXPECT_EQ(win::ToMultiByteNoBestFit(L"caf\x00E9", 65001), std::optional<std::string>("caf\xC3\xA9"));
    EXPECT_EQ(win::ToMultiByteNoBestFit(L"", 1252), std::optional<std::string>(std::string()));
}

}  // namespace
