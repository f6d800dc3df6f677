// A text that the ANSI code page cannot take, through WebForm and Database.DBStorage.
// WebForm's conversion is replaced by one that fails for any text holding U+FFFF, as the
// system's conversion fails on a code page that refuses its flags. DBStorage converts
// names and values exactly, without that replaceable conversion: it refuses U+FFFF
// because code page 1252 has no such character. Each member must then fail with a text
// of its own: never an element with an empty name or value, never a statement with an
// empty name (SELECT [] FROM []) or value.
#include "Ado.h"
#include "Database.h"
#include "DictionaryAccess.h"
#include "FormatRules.h"
#include "Kestrine.h"
#include "SqliteTable.h"
#include "WebForm.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/LateBound.h>
#include <com/Object.h>
#include <com/Variant.h>
#include <win/Text.h>

#include <ErrorInfoText.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

using namespace kestrine;

using testing_support::TakeErrorText;

namespace {

constexpr HRESULT kNoTranslation = static_cast<HRESULT>(0x80070459);  // ERROR_NO_UNICODE_TRANSLATION
const std::wstring kMarked = L"Os\xFFFFlo";

std::optional<std::string> FailingOnMarker(std::wstring_view text) {
    if (text.find(L'\xFFFF') != std::wstring_view::npos) return std::nullopt;
    return win::ToMultiByteNoBestFit(text);
}

com::Variant Text(const std::wstring& text) { return com::Variant::FromString(text); }

// A Dictionary object of the given entries, as a VARIANT (the text form would be read,
// and narrowed, by the Dictionary's own parser before the class sees it).
com::Variant Entries(std::initializer_list<std::pair<std::wstring, std::wstring>> entries) {
    com::ComPtr<IDictionary> dictionary;
    if (FAILED(NewDictionary(dictionary))) return {};
    for (const auto& [key, item] : entries) dictionary->Add(com::Bstr(key).Get(), Text(item));
    return com::ObjectArgument(dictionary.Get());
}

class Narrowing : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        previous_ = ReplaceAnsiNarrowing(&FailingOnMarker);
    }
    void TearDown() override {
        ReplaceAnsiNarrowing(previous_);
        CoUninitialize();
    }

private:
    AnsiNarrowing previous_ = nullptr;
};

TEST_F(Narrowing, EveryWebFormElementFailsInsteadOfWritingAnEmptyText) {
    com::ComPtr<kestrine::WebForm> form;
    ASSERT_EQ(com::CreateObject(form), S_OK);
    com::ComPtr<IDictionary> fields;
    ASSERT_EQ(form->get_Fields(fields.Put()), S_OK);
    ASSERT_EQ(fields->Add(com::Bstr(L"Stored").Get(), Text(kMarked)), S_OK);

    // Each element once with a text that converts (it must succeed) and once with the
    // text that does not, in the argument named.
    using Element = std::function<HRESULT(const std::wstring& text, BSTR* html)>;
    const com::Bstr none;
    const struct {
        const char* argument;
        Element element;
    } cases[] = {
        {"FormBegin Name", [&](const std::wstring& t, BSTR* h) { return form->FormBegin(com::Bstr(t).Get(), none.Get(), none.Get(), none.Get(), none.Get(), h); }},
        {"FormBegin Misc", [&](const std::wstring& t, BSTR* h) { return form->FormBegin(none.Get(), none.Get(), none.Get(), none.Get(), com::Bstr(t).Get(), h); }},
        {"TextField Value", [&](const std::wstring& t, BSTR* h) { return form->TextField(com::Bstr(L"City").Get(), 0, com::Bstr(t).Get(), 0, none.Get(), h); }},
        {"TextField Fields item", [&](const std::wstring& t, BSTR* h) {
             return form->TextField(com::Bstr(t == kMarked ? L"Stored" : L"Other").Get(), 0, none.Get(), 0, none.Get(), h); }},
        {"PasswordField Misc", [&](const std::wstring& t, BSTR* h) { return form->PasswordField(com::Bstr(L"p").Get(), 0, 0, com::Bstr(t).Get(), h); }},
        {"HiddenField Name", [&](const std::wstring& t, BSTR* h) { return form->HiddenField(com::Bstr(t).Get(), none.Get(), h); }},
        {"FormButton Type", [&](const std::wstring& t, BSTR* h) { return form->FormButton(com::Bstr(L"b").Get(), none.Get(), com::Bstr(t).Get(), none.Get(), h); }},
        {"Button Text", [&](const std::wstring& t, BSTR* h) { return form->Button(com::Bstr(t).Get(), none.Get(), none.Get(), h); }},
        {"MemoField Value", [&](const std::wstring& t, BSTR* h) { return form->MemoField(com::Bstr(L"m").Get(), 30, 3, com::Bstr(t).Get(), none.Get(), h); }},
        {"CheckboxField option", [&](const std::wstring& t, BSTR* h) {
             return form->CheckboxField(com::Bstr(L"c").Get(), Entries({{L"a", t}}), com::MissingArgument(), none.Get(), none.Get(), h); }},
        {"CheckListboxField Width", [&](const std::wstring& t, BSTR* h) {
             return form->CheckListboxField(com::Bstr(L"c").Get(), Text(L"a=A"), com::Bstr(t).Get(), none.Get(), com::MissingArgument(), none.Get(), none.Get(), h); }},
        {"RadioField key", [&](const std::wstring& t, BSTR* h) {
             return form->RadioField(com::Bstr(L"r").Get(), Entries({{t, L"x"}}), com::MissingArgument(), none.Get(), none.Get(), h); }},
        {"SelectField option", [&](const std::wstring& t, BSTR* h) {
             return form->SelectField(com::Bstr(L"s").Get(), Entries({{L"k", t}}), 1, com::MissingArgument(), VARIANT_TRUE, none.Get(), h); }},
    };
    for (const auto& c : cases) {
        com::Bstr html;
        EXPECT_EQ(c.element(L"Oslo", html.Put()), S_OK) << c.argument;
        EXPECT_FALSE(html.IsNull()) << c.argument;
        SetErrorInfo(0, nullptr);
        com::Bstr refused;
        EXPECT_EQ(c.element(kMarked, refused.Put()), kNoTranslation) << c.argument;
        EXPECT_TRUE(refused.IsNull()) << c.argument;
        EXPECT_EQ(TakeErrorText(), L"A text of this element cannot be converted to the system code page.") << c.argument;
    }
}

TEST_F(Narrowing, DBStorageRefusesATableNameBeforeAnySql) {
    com::ComPtr<kestrine::Database> database;
    ASSERT_EQ(com::CreateObject(database), S_OK);
    com::ComPtr<IDispatch> result;
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(database->DBStorage(Text(L"ID=1;Name=Ann"), com::Bstr(L"Peo" + kMarked).Get(), com::Bstr(L"ID").Get(),
                                  VARIANT_FALSE, com::MissingArgument(), com::MissingArgument(), result.Put()),
              kNoTranslation);
    EXPECT_FALSE(result);
    EXPECT_EQ(TakeErrorText(), L"A table or field name cannot be converted to the system code page!");
}

// Against a SQLite table through the test ADO: a value or a column name that cannot be
// converted stops the call before the UPDATE, and the row stays as it was.
class NarrowingOnDatabase : public Narrowing {
protected:
    void SetUp() override {
        Narrowing::SetUp();
        const std::string failed = sqlite_table::Open(
            "KESTRINE_NARROWING_DB",
            {L"drop table if exists T", L"create table T (ID integer primary key, Name text)",
             L"insert into T values (1, 'Ann')"},
            connection_);
        ASSERT_EQ(failed, "");
    }
    void TearDown() override {
        connection_.Reset();
        Narrowing::TearDown();
    }

    std::wstring StoredName() {
        com::Variant value;
        if (FAILED(sqlite_table::FirstField(connection_.Get(), L"select Name from T where ID = 1", value)))
            return L"(unreadable)";
        return ValueText(value);
    }

    com::Variant Connection() { return com::ObjectArgument(connection_.Get()); }

    com::ComPtr<IDispatch> connection_;
};

TEST_F(NarrowingOnDatabase, AValueStopsTheCallBeforeTheStatement) {
    com::ComPtr<kestrine::Database> database;
    ASSERT_EQ(com::CreateObject(database), S_OK);
    com::ComPtr<IDispatch> result;
    ASSERT_EQ(database->DBStorage(Text(L"ID=1;Name=Anne"), com::Bstr(L"T").Get(), com::Bstr(L"ID").Get(),
                                  VARIANT_FALSE, com::MissingArgument(), Connection(), result.Put()),
              S_OK);
    EXPECT_EQ(StoredName(), L"Anne");

    SetErrorInfo(0, nullptr);
    result.Reset();
    EXPECT_EQ(database->DBStorage(Entries({{L"ID", L"1"}, {L"Name", kMarked}}), com::Bstr(L"T").Get(), com::Bstr(L"ID").Get(),
                                  VARIANT_FALSE, com::MissingArgument(), Connection(), result.Put()),
              kNoTranslation);
    EXPECT_FALSE(result);
    EXPECT_EQ(TakeErrorText(), L"The value for the field Name cannot be converted to the system code page!");
    EXPECT_EQ(StoredName(), L"Anne");

    // The where field's column, named by a translation that cannot be converted.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(database->DBStorage(Text(L"Key=1;Name=Bob"), com::Bstr(L"T").Get(), com::Bstr(L"Key").Get(),
                                  VARIANT_FALSE, Entries({{L"Key", L"I" + kMarked + L"D"}}), Connection(), result.Put()),
              kNoTranslation);
    EXPECT_EQ(TakeErrorText(), L"A table or field name cannot be converted to the system code page!");
    EXPECT_EQ(StoredName(), L"Anne");
}

}  // namespace
