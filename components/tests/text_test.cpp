/*
 * Drives the functions of kestrine::text with literal texts and compares the pieces they return.
 * One template drains either walker into a vector, so a whole split is checked in a single
 * expectation. The dictionary tests take the stages one at a time: choosing the split character,
 * passing text through the code page, cutting it into items, and cutting an item into key and
 * value. Expectations about characters outside ASCII hold only under the code page the tests run
 * with.
 */
#include "CollectionText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace text = kestrine::text;

namespace {

// Everything a walker over a text yields.
template <class Walker>
std::vector<std::wstring> Strings(Walker walker) {
    std::vector<std::wstring> pieces;
    // Each view is copied into an owning string at once, so the result does not depend on what the
    // view refers to after the walker advances or is destroyed.
    for (std::wstring_view piece; walker.Next(piece);) pieces.emplace_back(piece);
    return pieces;
}

std::vector<std::wstring> ItemsOf(std::wstring_view text, std::wstring_view separator) {
    return Strings(text::DictionaryItems(text, separator));
}

std::vector<std::wstring> TokensOf(std::wstring_view text, std::wstring_view delimiters) {
    return Strings(text::ListTokens(text, delimiters));
}

TEST(DictionaryText, SplitsItemsWhereNoNestedCollectionIsOpen) {
    using Items = std::vector<std::wstring>;
    // An opening bracket counts only directly after "=". In "x=[1;2;d=[3;4]];z" both "[" count, so
    // both "]" are needed before ";" splits. In "x=[a;[b;c]];y=1" the second "[" does not count:
    // the first "]" closes the value and the other is surplus, which must not upset the split that
    // follows.
    struct Case {
        const wchar_t* text;
        const wchar_t* delimiter;
        Items items;
    } cases[] = {
        {L"a=1;b=2", L";", {L"a=1", L"b=2"}},
        {L"a=1;b=2;", L";", {L"a=1", L"b=2"}},
        {L" a = 1 ;b=2 ", L";", {L"a = 1 ", L"b=2"}},          // outer white space only
        {L"a;b=;=c", L";", {L"a", L"b=", L"=c"}},
        {L"x={p=1;q=2};y=[1;2]", L";", {L"x={p=1;q=2}", L"y=[1;2]"}},
        {L"x= {p=1;q=2}", L";", {L"x= {p=1", L"q=2}"}},         // the brace does not follow "="
        {L"a=x{b;c}", L";", {L"a=x{b", L"c}"}},
        {L"x={a={b=1;};c=2};y=3", L";", {L"x={a={b=1;};c=2}", L"y=3"}},
        {L"x=[a;[b;c]];y=1", L";", {L"x=[a;[b;c]]", L"y=1"}},   // "[" after ";" does not nest
        {L"x=[1;2;d=[3;4]];z", L";", {L"x=[1;2;d=[3;4]]", L"z"}},
        {L"x={]};y", L";", {L"x={]}", L"y"}},                   // "]" with no bracket open counts for nothing
        {L"x={a}}};y=1", L";", {L"x={a}}}", L"y=1"}},
        {L"k={;k2", L";", {L"k={;k2"}},                          // never closed: the rest is one item
        {L";;a=1;;", L";", {L"a=1"}},
        {L"a=1;\r\n\t b=2", L";", {L"a=1", L"b=2"}},             // white space after a delimiter
        {L"\t\v\f\r\n a \n", L";", {L"a"}},
        {L"a=1, b=2, ", L",", {L"a=1", L"b=2"}},
        {L"a=1|xb=2|x", L"|", {L"a=1", L"xb=2", L"x"}},
        {L"", L";", {}},
        {L"   ", L";", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemsOf(c.text, c.delimiter), c.items) << std::wstring(c.text);
}

TEST(DictionaryText, WithoutADelimiterTheTrimmedTextIsOneItem) {
    EXPECT_EQ(ItemsOf(L"  a=1;b=2 ", L""), std::vector<std::wstring>{L"a=1;b=2"});
    EXPECT_TRUE(ItemsOf(L" \t ", L"").empty());
}

// The tests run with the ANSI code page 1252.
TEST(DictionaryText, TheSplitCharacterIsTheDelimitersFirstWhenTheCodePageCarriesIt) {
    EXPECT_EQ(text::SplitCharacter(L";"), L";");
    EXPECT_EQ(text::SplitCharacter(L", "), L",");
    EXPECT_EQ(text::SplitCharacter(L"\u00a7x"), L"\u00a7");        // in the code page
    EXPECT_EQ(text::SplitCharacter(L"\u4e2d;"), L"");              // not in it: nothing splits
    EXPECT_EQ(text::SplitCharacter(L"\U0001F600|"), L"");          // a pair it cannot carry
    EXPECT_EQ(text::SplitCharacter(L""), L"");
    // The walker takes the separator as given; the code page limit lies in SplitCharacter alone.
    // Both UTF-16 units of the pair are consumed, so no half of it is left at the front of "b=2".
    EXPECT_EQ(ItemsOf(L"a=1\U0001F600b=2", L"\U0001F600"),
              (std::vector<std::wstring>{L"a=1", L"b=2"}));
}

TEST(DictionaryText, TextGoesThroughTheCodePageWithoutLookAlikes) {
    EXPECT_EQ(text::ThroughAnsi(L"caf\u00e9=1;b"), L"caf\u00e9=1;b");
    EXPECT_EQ(text::ThroughAnsi(L"a\u4e2d"), L"a?");
    EXPECT_EQ(text::ThroughAnsi(L"a=1\uff1bb=2"), L"a=1?b=2");     // a full-width ";" stays no ";"
}

TEST(DictionaryText, SplitsKeyAndValueAtTheFirstEqualsSign) {
    // Nothing is trimmed here: "a = 1 " gives "a " and " 1 ". An item without "=" serves as both
    // key and value, unlike "b=", whose value is empty.
    struct Case {
        const wchar_t* item;
        const wchar_t* key;
        const wchar_t* value;
    } cases[] = {
        {L"a=1", L"a", L"1"},    {L"a = 1 ", L"a ", L" 1 "}, {L"a==1", L"a", L"=1"},  {L"=c", L"", L"c"},
        {L"b=", L"b", L""},      {L"a", L"a", L"a"},         {L"x={p=1}", L"x", L"{p=1}"},
    };
    for (const Case& c : cases) {
        const text::KeyValue parts = text::SplitKeyValue(c.item);
        EXPECT_EQ(parts.key, c.key) << std::wstring(c.item);
        EXPECT_EQ(parts.value, c.value) << std::wstring(c.item);
    }
}

TEST(ListText, SplitsAtEveryDelimiterCharacterAndTrimsLeadingSpaces) {
    using Tokens = std::vector<std::wstring>;
    // The delimiters form a set, and empty tokens are dropped. With ", " the space itself
    // separates, so "a,b c;d" gives "a", "b" and "c;d".
    struct Case {
        const wchar_t* text;
        const wchar_t* delimiters;
        Tokens tokens;
    } cases[] = {
        {L"a;b", L";", {L"a", L"b"}},
        {L"a;;b; c ", L";", {L"a", L"b", L"c "}},           // trailing space kept
        {L"a, b", L", ", {L"a", L"b"}},
        {L"a,b c;d", L", ", {L"a", L"b", L"c;d"}},
        {L";;;", L";", {}},
        {L"   ;  ", L";", {}},
        {L"\ta", L";", {L"\ta"}},                             // only spaces are trimmed
        {L"a;b;", L";", {L"a", L"b"}},
        {L"", L";", {}},
        {L"one", L";", {L"one"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TokensOf(c.text, c.delimiters), c.tokens);
}

}  // namespace
