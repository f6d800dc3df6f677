#include "CollectionText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace text = kestrine::text;

namespace {

template <class View>
std::vector<std::basic_string<typename View::value_type>> Strings(const std::vector<View>& views) {
    return {views.begin(), views.end()};
}

TEST(DictionaryText, SplitsItemsWhereNoNestedCollectionIsOpen) {
    using Items = std::vector<std::string>;
    struct Case {
        const char* text;
        char delimiter;
        Items items;
    } cases[] = {
        {"a=1;b=2", ';', {"a=1", "b=2"}},
        {"a=1;b=2;", ';', {"a=1", "b=2"}},
        {" a = 1 ;b=2 ", ';', {"a = 1 ", "b=2"}},          // outer white space only
        {"a;b=;=c", ';', {"a", "b=", "=c"}},
        {"x={p=1;q=2};y=[1;2]", ';', {"x={p=1;q=2}", "y=[1;2]"}},
        {"x= {p=1;q=2}", ';', {"x= {p=1", "q=2}"}},         // the brace does not follow "="
        {"a=x{b;c}", ';', {"a=x{b", "c}"}},
        {"x={a={b=1;};c=2};y=3", ';', {"x={a={b=1;};c=2}", "y=3"}},
        {"x=[a;[b;c]];y=1", ';', {"x=[a;[b;c]]", "y=1"}},   // "[" after ";" does not nest
        {"x=[1;2;d=[3;4]];z", ';', {"x=[1;2;d=[3;4]]", "z"}},
        {"x={]};y", ';', {"x={]}", "y"}},                   // "]" with no bracket open counts for nothing
        {"x={a}}};y=1", ';', {"x={a}}}", "y=1"}},
        {"k={;k2", ';', {"k={;k2"}},                          // never closed: the rest is one item
        {";;a=1;;", ';', {"a=1"}},
        {"a=1;\r\n\t b=2", ';', {"a=1", "b=2"}},             // white space after a delimiter
        {"\t\v\f\r\n a \n", ';', {"a"}},
        {"a=1, b=2, ", ',', {"a=1", "b=2"}},
        {"a=1|xb=2|x", '|', {"a=1", "xb=2", "x"}},
        {"", ';', {}},
        {"   ", ';', {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Strings(text::SplitDictionaryItems(c.text, c.delimiter)), c.items) << "[" << c.text << "]";
}

TEST(DictionaryText, WithoutADelimiterTheTrimmedTextIsOneItem) {
    EXPECT_EQ(Strings(text::SplitDictionaryItems("  a=1;b=2 ")), std::vector<std::string>{"a=1;b=2"});
    EXPECT_TRUE(text::SplitDictionaryItems(" \t ").empty());
}

TEST(DictionaryText, SplitsKeyAndValueAtTheFirstEqualsSign) {
    struct Case {
        const char* item;
        const char* key;
        const char* value;
    } cases[] = {
        {"a=1", "a", "1"},    {"a = 1 ", "a ", " 1 "}, {"a==1", "a", "=1"},  {"=c", "", "c"},
        {"b=", "b", ""},      {"a", "a", "a"},         {"x={p=1}", "x", "{p=1}"},
    };
    for (const Case& c : cases) {
        const text::KeyValue parts = text::SplitKeyValue(c.item);
        EXPECT_EQ(parts.key, c.key) << c.item;
        EXPECT_EQ(parts.value, c.value) << c.item;
    }
}

TEST(ListText, SplitsAtEveryDelimiterCharacterAndTrimsLeadingSpaces) {
    using Tokens = std::vector<std::wstring>;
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
        EXPECT_EQ(Strings(text::SplitListTokens(c.text, c.delimiters)), c.tokens);
}

}  // namespace
