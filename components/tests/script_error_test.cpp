// The text the script host reports for a script's error, as a table.
#include "Scripter.h"

#include <gtest/gtest.h>

using kestrine::ScriptErrorText;

TEST(ScriptErrorText, PartsInOrderWithTheCaretAboveTheLine) {
    // The caret line is column - 1 hyphens and a v, so column 4 gives "---v". It is left out for
    // columns 0, -1 and 255, while 254 still gets 253 hyphens. An empty source drops its line, and
    // an empty description drops the error line along with the code.
    const struct {
        std::string source;
        long line, column;
        HRESULT code;
        std::string description, lineText, text;
    } cases[] = {
        {"Engine", 3, 4, static_cast<HRESULT>(0x800A0401), "Expected end", "x = 1 +",
         "Source: 'Engine'\nLine: 3  Char: 4\nError: 800a0401 - Expected end\n---v\nx = 1 +\n"},
        {"", 0, 0, E_FAIL, "", "", "Line: 0  Char: 0\n"},
        {"", 1, 1, E_FAIL, "d", "", "Line: 1  Char: 1\nError: 80004005 - d\nv\n"},
        {"", 1, 255, E_FAIL, "", "line", "Line: 1  Char: 255\nline\n"},
        {"", 1, 254, E_FAIL, "", "", "Line: 1  Char: 254\n" + std::string(253, '-') + "v\n"},
        {"", 1, -1, E_FAIL, "", "", "Line: 1  Char: -1\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptErrorText(c.source, c.line, c.column, c.code, c.description, c.lineText), c.text);
}

TEST(ScriptErrorText, StaysWithinItsBound) {
    // The inputs come to over 6000 characters; the result is cut to exactly 1024 and keeps its
    // beginning.
    const std::string text = ScriptErrorText(std::string(2000, 's'), 1, 200, E_FAIL, std::string(2000, 'd'),
                                             std::string(2000, 'l'));
    EXPECT_EQ(text.size(), 1024u);
    EXPECT_EQ(text.rfind("Source: 'sss", 0), 0u);
}
