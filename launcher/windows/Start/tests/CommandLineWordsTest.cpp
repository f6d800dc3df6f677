// The starter's word splitting and wrapper command lines.
#include "CommandLineWords.h"
#include "WrapperCommand.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Copies the words out through Count and operator[], so that a case can compare the whole list at
// once.
std::vector<std::string> Words(const std::string& line) {
    const CommandLineWords words(line);
    std::vector<std::string> all;
    for (size_t i = 0; i < words.Count(); ++i) all.push_back(words[i]);
    return all;
}

}  // namespace

TEST(CommandLineWords, Splitting) {
    // Blanks alone give no words, and a tab does not separate. In the mixed-quote case the double
    // quote closes after b, but the single quote opened before b holds the blanks until d', so
    // only the blank before f splits.
    const struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"--install --start", {"--install", "--start"}},
        {"  --console   my.conf  ", {"--console", "my.conf"}},
        {"x", {"x"}},
        {"\"my node.conf\" --start", {"\"my node.conf\"", "--start"}},
        {"'it s' \"a b\" c", {"'it s'", "\"a b\"", "c"}},
        // The two kinds of quote are counted apart: a single quote inside double quotes
        // still opens a single-quoted stretch.
        {"\"a 'b\" c d'e f", {"\"a 'b\" c d'e", "f"}},
        {"a\"b c\"d e", {"a\"b c\"d", "e"}},
        {"\"unclosed quote runs to the end", {"\"unclosed quote runs to the end"}},
        {"tab\tstays inside", {"tab\tstays", "inside"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Words(c.line), c.words) << c.line;
}

TEST(CommandLineWords, AtMost64WordsAreKept) {
    std::string line;
    // Each word ends with a blank, so 70 words w0 to w69 are offered; the first 64 stay, which
    // makes w63 the last.
    for (int i = 0; i < 70; ++i) line += "w" + std::to_string(i) + " ";
    const auto words = Words(line);
    ASSERT_EQ(words.size(), 64u);
    EXPECT_EQ(words.back(), "w63");
}

TEST(CommandLineWords, FindHasAndFirstNonOption) {
    const CommandLineWords words("--INSTALL -x my --Start other");
    EXPECT_EQ(words.Find("--install"), 0);
    EXPECT_EQ(words.Find("--start"), 3);
    EXPECT_EQ(words.Find("--console"), -1);
    EXPECT_TRUE(words.Has("-X"));
    // A prefix of an option is no match; whole words are compared.
    EXPECT_FALSE(words.Has("--inst"));
    ASSERT_NE(words.FirstNonOption(0), nullptr);
    EXPECT_EQ(*words.FirstNonOption(0), "my");
    // The search starts on --Start at index 3, skips it as an option and finds "other" at 4.
    EXPECT_EQ(*words.FirstNonOption(3), "other");
    // A start equal to the word count is allowed and finds nothing.
    EXPECT_EQ(words.FirstNonOption(5), nullptr);
    // The temporary is gone after this statement, so only a null result may be tested this way; a
    // pointer to a word would dangle.
    EXPECT_EQ(CommandLineWords("--start").FirstNonOption(0), nullptr);
}

// Options are ASCII words: only the ASCII letters fold, whatever the user's locale
// (a Turkish locale folds "I" to a dotless i; a linguistic comparison also equates
// accented capitals and skips soft hyphens).
TEST(CommandLineWords, OptionsCompareOrdinallyFoldingAsciiOnly) {
    const struct {
        const char* line;
        const char* word;
        int found;
    } cases[] = {
        {"--INSTALL", "--install", 0},
        {"--Install", "--INSTALL", 0},
        {"--inst\xE4ll", "--INST\xC4LL", -1},  // a-umlaut, Windows-1252
        {"--in\xADstall", "--install", -1},    // soft hyphen
        {"--\xC9tat", "--\xE9tat", -1},        // E-acute
    };
    // Kept so that the thread's locale can be put back after the loop.
    const LCID userLocale = GetThreadLocale();
    // The same table runs under both locales and must give identical results, which shows that the
    // comparison ignores the thread locale.
    for (const LCID locale : {userLocale, MAKELCID(MAKELANGID(LANG_TURKISH, SUBLANG_TURKISH_TURKEY), SORT_DEFAULT)}) {
        SetThreadLocale(locale);
        for (const auto& c : cases) EXPECT_EQ(CommandLineWords(c.line).Find(c.word), c.found) << c.line << " " << locale;
    }
    // Later tests may run on this thread. The loop uses EXPECT rather than ASSERT, so a mismatch
    // does not return before this line.
    SetThreadLocale(userLocale);
}

TEST(WrapperCommandLine, ConfExtension) {
    // The extension is looked for anywhere in the name and with exact case: a.conf.old stays as it
    // is, while NODE.CONF gains a second ending. For a quoted name the ending lands after the
    // closing quote, because the quotes belong to the word.
    const struct {
        const char* option;
        const char* configuration;
        const char* line;
    } cases[] = {
        {"--querysilent", "ztr-agent.conf", "wrapper.exe --querysilent ztr-agent.conf"},
        {"--install", "node", "wrapper.exe --install node.conf"},
        {"--start", "a.conf.old", "wrapper.exe --start a.conf.old"},
        {"--console", "x", "wrapper.exe --console x.conf"},
        {"--start", "\"my node\"", "wrapper.exe --start \"my node\".conf"},
        {"--start", "NODE.CONF", "wrapper.exe --start NODE.CONF.conf"},
    };
    for (const auto& c : cases) EXPECT_EQ(start::WrapperCommandLine(c.option, c.configuration), c.line);
}
