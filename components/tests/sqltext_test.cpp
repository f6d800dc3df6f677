// The text rules behind Formatter and Database.DBStorage as tables of cases, and what
// only a C++ client can show of the two classes: flag values other than -1 and 0, null
// pointers, failures without error info, and settings changed from several threads.
#include "Ado.h"
#include "Database.h"
#include "FormatRules.h"
#include "Formatter.h"
#include "Kestrine.h"
#include "StorageSql.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/Object.h>
#include <com/Variant.h>

#include <ErrorInfoText.h>
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace kestrine;

using testing_support::TakeErrorText;

namespace {

com::Variant Text(const wchar_t* s) { return com::Variant::FromString(s); }

// VT_NULL is kept apart from the default VT_EMPTY: TryValueText reports no text for the first and
// an empty text for the second.
com::Variant Null() {
    com::Variant v;
    v.vt = VT_NULL;
    return v;
}

com::Variant Double(double d) {
    com::Variant v;
    v.vt = VT_R8;
    v.dblVal = d;
    return v;
}

com::Variant Bool(bool b) {
    com::Variant v;
    v.vt = VT_BOOL;
    // VARIANT_TRUE is -1, which is why true turns into the text "-1" in the tables below.
    v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

bool HasErrorInfo() {
    // GetErrorInfo takes the error object off the thread, so asking also clears it and a second
    // call would find nothing.
    com::ComPtr<IErrorInfo> info;
    return GetErrorInfo(0, info.Put()) == S_OK && info;
}

// Error info left behind by an earlier, unrelated failure on this thread.
void PlantStaleErrorInfo() {
    com::ComPtr<ICreateErrorInfo> created;
    ASSERT_EQ(CreateErrorInfo(created.Put()), S_OK);
    created->SetDescription(const_cast<LPOLESTR>(L"stale"));
    com::ComPtr<IErrorInfo> info;
    ASSERT_EQ(created->QueryInterface(IID_IErrorInfo, info.PutVoid()), S_OK);
    // The thread keeps its own reference to the error object, so both local pointers can go out of
    // scope here.
    SetErrorInfo(0, info.Get());
}

// A recordset of one record and one field, which is also its own Fields collection and
// field: BOF, EOF and the field's value as set, and a failure for BOF or Value on demand.
class FakeRecordset : public IDispatch {
public:
    bool beforeFirst = false;
    bool afterLast = false;
    HRESULT bofFailure = S_OK;
    HRESULT valueFailure = S_OK;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // A request for a recordset is answered with a plain IDispatch pointer. Code under test
        // must therefore reach the members through GetIDsOfNames and Invoke; recordset methods
        // beyond IDispatch have no entry in this vtable.
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch) &&
            !IsEqualIID(iid, kestrine::ado::IID_Recordset))
            return E_NOINTERFACE;
        *out = static_cast<IDispatch*>(this);
        return S_OK;
    }
    // Fixed counts, because the object lives on the test's stack: no Release can destroy it, and
    // pointers to it can be handed out without AddRef. It must outlive whatever holds such a
    // pointer.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
        // The order is tied to the switch in Invoke: a member's id is its index plus one, so
        // "Fields" is 1 and "Value" is 5. A name inserted in the middle would shift the cases.
        static const wchar_t* const members[] = {L"Fields", L"Item", L"BOF", L"EOF", L"Value"};
        for (DISPID i = 0; i < static_cast<DISPID>(std::size(members)); ++i) {
            if (CompareStringOrdinal(names[0], -1, members[i], -1, TRUE) == CSTR_EQUAL) {
                *ids = i + 1;
                return S_OK;
            }
        }
        *ids = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                        UINT*) override {
        if (!result) return E_POINTER;
        // Done before the switch, so a failing member leaves an empty variant and no stray
        // content.
        VariantInit(result);
        switch (member) {
            case 1:
            case 2:
                result->vt = VT_DISPATCH;
                // Fields and Item both return this same object, so the chain from recordset to
                // field value ends in this Invoke again. The arguments are ignored, and any field
                // name finds the field.
                result->pdispVal = this;
                return S_OK;
            case 3:
                if (FAILED(bofFailure)) return bofFailure;
                result->vt = VT_BOOL;
                result->boolVal = beforeFirst ? VARIANT_TRUE : VARIANT_FALSE;
                return S_OK;
            case 4:
                result->vt = VT_BOOL;
                result->boolVal = afterLast ? VARIANT_TRUE : VARIANT_FALSE;
                return S_OK;
            case 5:
                if (FAILED(valueFailure)) return valueFailure;
                result->vt = VT_I4;
                result->lVal = 42;
                return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }
};

class TextRules : public ::testing::Test {
protected:
    // Multithreaded, so the worker threads of the concurrency test join the same apartment and can
    // use the test thread's pointer without marshalling.
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(TextRules, SqlLiteralsDoubleOnlyTheApostrophe) {
    // The flag matters for the empty text alone, which becomes null without quotes when nulls are
    // allowed. The word "null" as a text is quoted like any other by SqlQuoted, but SqlBare
    // returns the same for both. Two apostrophes become four, and six with the enclosing pair.
    const struct {
        const wchar_t* text;
        bool nullAllowed;
        const wchar_t* quoted;
        const wchar_t* bare;
    } cases[] = {
        {L"It's", true, L"'It''s'", L"It''s"},
        {L"O'Brien", false, L"'O''Brien'", L"O''Brien"},
        {L"''", true, L"''''''", L"''''"},
        {L"", true, L"null", L"null"},
        {L"", false, L"''", L""},
        {L"a\\b%c[d]", true, L"'a\\b%c[d]'", L"a\\b%c[d]"},
        {L"acute \x00B4 and full-width \xFF07", true, L"'acute \x00B4 and full-width \xFF07'",
         L"acute \x00B4 and full-width \xFF07"},
        {L"null", true, L"'null'", L"null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SqlQuoted(c.text, c.nullAllowed), c.quoted) << c.text;
        EXPECT_EQ(SqlBare(c.text, c.nullAllowed), c.bare) << c.text;
    }
}

TEST_F(TextRules, ValuesBecomeTextByThePlatformConversion) {
    com::Variant byReference = Text(L"ref");
    com::Variant reference;
    // Points at the variant above and does not own it; that one is declared first and so outlives
    // it.
    reference.vt = VT_BYREF | VT_VARIANT;
    reference.pvarVal = &byReference;
    const com::Variant values[] = {Text(L"x"), com::Variant(), Null(), com::Variant::FromLong(42), Double(-3.5),
                                   Bool(true), reference};
    const struct {
        const wchar_t* text;
        bool hasText;
    } expected[] = {{L"x", true}, {L"", true}, {L"", false}, {L"42", true}, {L"-3.5", true}, {L"-1", true},
                    {L"ref", true}};
    // Values and expectations are matched by index, so both arrays must keep the same order and
    // length.
    for (size_t i = 0; i < std::size(values); ++i) {
        const auto& c = expected[i];
        const VARIANT& value = values[i];
        std::wstring text = L"unchanged";
        EXPECT_EQ(TryValueText(value, text), c.hasText) << c.text;
        // Also checked when there is no text: for VT_NULL the result is false, yet the output is
        // emptied and does not keep "unchanged".
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(ValueText(value), c.text);
    }
}

TEST_F(TextRules, ReplaceAllScansLeftToRightWithoutRescanning) {
    // "aaa" with "aa" to "b" gives "ba": the match at the start is used up and one letter remains.
    // Replacing "x" by "xx" would not end if the inserted text were searched again. An empty
    // search text changes nothing, and letter case counts.
    const struct {
        const wchar_t* text;
        const wchar_t* search;
        const wchar_t* replace;
        const wchar_t* result;
    } cases[] = {
        {L"a-b-c", L"-", L"", L"abc"},   {L"aaa", L"aa", L"b", L"ba"},   {L"", L"x", L"y", L""},
        {L"abc", L"", L"x", L"abc"},     {L"ABC", L"b", L"x", L"ABC"},   {L"xx", L"x", L"xx", L"xxxx"},
        {L"end.", L".", L"!", L"end!"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.search, c.replace), c.result) << c.text;
    // The double quote alone is escaped; ampersands, angle brackets and apostrophes pass through.
    EXPECT_EQ(QuoteEscape(L"say \"hi\" & <b>'bye'</b>"), L"say &quot;hi&quot; & <b>'bye'</b>");
}

TEST_F(TextRules, NamesAreBracketedWithInnerClosingBracketsDoubled) {
    // A column name is one name, dots included, while a table name is split at dots outside
    // brackets. Parts already properly bracketed are kept, so "[a]]b].c" becomes "[a]]b].[c]".
    // Starting with [ and ending with ] is not enough: in "[a]; drop table x; --[b]" the first ]
    // is not doubled, so the whole text is bracketed as a single name.
    const struct {
        const wchar_t* name;
        const wchar_t* column;
        const wchar_t* table;
    } cases[] = {
        {L"People", L"[People]", L"[People]"},
        {L"we]ird", L"[we]]ird]", L"[we]]ird]"},
        {L"dbo.People", L"[dbo.People]", L"[dbo].[People]"},
        {L"[dbo].[My.Table]", L"[[dbo]].[My.Table]]]", L"[dbo].[My.Table]"},
        {L"[a]]b].c", L"[[a]]]]b]].c]", L"[a]]b].[c]"},
        {L"People; DELETE FROM People", L"[People; DELETE FROM People]", L"[People; DELETE FROM People]"},
        {L"[a]; drop table x; --[b]", L"[[a]]; drop table x; --[b]]]", L"[[a]]; drop table x; --[b]]]"},
        {L"[open.end", L"[[open.end]", L"[[open.end]"},
        {L"x]", L"[x]]]", L"[x]]]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(storage::BracketedName(c.name), c.column) << c.name;
        EXPECT_EQ(storage::BracketedTableName(c.name), c.table) << c.name;
    }
}

TEST_F(TextRules, BareLiteralsAreNumbersOrBooleanWords) {
    // The whole text must match: an optional sign, digits with at most one point, and an exponent
    // that has digits of its own. True and False count in any letter case. Such text enters the
    // statement without quotes, so even a leading space or a trailing semicolon rules it out.
    for (const wchar_t* yes : {L"42", L"-3.5", L"1E3", L"+7", L".5", L"5.", L"2.5e-3", L"True", L"fALSE", L"-1"})
        EXPECT_TRUE(storage::IsBareLiteralText(yes)) << yes;
    for (const wchar_t* no : {L"", L"abc", L"1.2.3", L"1e", L"--1", L"1 OR 1=1", L"0x10", L"Truth", L"1;", L" 1",
                              L"e5", L"."})
        EXPECT_FALSE(storage::IsBareLiteralText(no)) << no;
}

TEST_F(TextRules, FieldTypesDecideQuoting) {
    for (LONG bare : {2, 3, 4, 5, 6, 11, 14, 16, 17, 18, 19, 20, 21, 131, 139})
        EXPECT_FALSE(storage::IsQuotedFieldType(bare)) << bare;
    // Quoting is not limited to a short list: a code like 999 gets it too, so its text is escaped
    // and not placed bare in the statement.
    for (LONG quoted : {0, 7, 8, 72, 129, 130, 133, 134, 135, 200, 201, 202, 203, 204, 205, 128, 999})
        EXPECT_TRUE(storage::IsQuotedFieldType(quoted)) << quoted;
}

TEST_F(TextRules, FieldLiteralsAreExactOrRefused) {
    std::wstring literal;
    // U+FF07 (full-width apostrophe) would best-fit to an apostrophe and close the
    // literal; as "?" it would select other rows. Either way the value is refused, and
    // so is a NUL, which would end the statement inside the literal.
    const struct {
        // The first text is written as two literals because a \x escape takes in all hex digits
        // that follow, and the B of "Brien" is one.
        const wchar_t* text;
        // Given explicitly because two of the texts hold a NUL, where a length found by scanning
        // would stop: "Ann\0x" counts 5, not 3.
        size_t length;
        bool quoted;
        bool nul;
    } refused[] = {{L"O\xFF07" L"Brien", 7, true, false}, {L"\xFF07) OR 1=1 --", 12, true, false},
                   {L"\x0141ukasz", 6, true, false},      {L"4\xFF12", 2, false, false},
                   {L"Ann\0x", 5, true, true},            {L"42\0", 3, false, true}};
    for (const auto& c : refused) {
        literal = L"unchanged";
        try {
            storage::FieldLiteral(com::Variant::FromString(std::wstring_view(c.text, c.length)), c.quoted, literal);
            // Reached only if the call returned instead of throwing, so a result of false does not
            // count as this kind of refusal.
            ADD_FAILURE() << "not refused: case " << (&c - refused);
        } catch (const AnsiConversionError& e) {
            // The flag tells the two causes apart: a NUL in the text, or a character the ANSI code
            // page lacks.
            EXPECT_EQ(e.nul, c.nul) << "case " << (&c - refused);
        }
        EXPECT_EQ(literal, L"unchanged") << "case " << (&c - refused);
    }
    // These results assume an ANSI code page that has U+00D8 but not U+0141 or U+4E2D; under
    // another one the refused and accepted texts would differ.
    ASSERT_TRUE(storage::FieldLiteral(Text(L"\x00D8yvind O'Brien"), true, literal));
    EXPECT_EQ(literal, L"'\x00D8yvind O''Brien'");
    // A null value gives the word null without quotes even for a quoted type.
    ASSERT_TRUE(storage::FieldLiteral(Null(), true, literal));
    EXPECT_EQ(literal, L"null");
    // In an unquoted type an empty text has nothing to put into the statement, so it becomes null
    // as well.
    ASSERT_TRUE(storage::FieldLiteral(Text(L""), false, literal));
    EXPECT_EQ(literal, L"null");
    ASSERT_TRUE(storage::FieldLiteral(Text(L"1E3"), false, literal));
    EXPECT_EQ(literal, L"1E3");
    ASSERT_TRUE(storage::FieldLiteral(Bool(true), false, literal));
    EXPECT_EQ(literal, L"-1");
    literal = L"unchanged";
    // Text that converts exactly but is no bare literal is refused by returning false, not by an
    // exception, and the output keeps its old content.
    EXPECT_FALSE(storage::FieldLiteral(Text(L"1; DROP TABLE People"), false, literal));
    EXPECT_EQ(literal, L"unchanged");
    // Unlike FieldLiteral, AnsiText does not refuse: the character the code page lacks turns into
    // a question mark.
    EXPECT_EQ(AnsiText(L"caf\x00E9 \x2019 \x4E2D"), L"caf\x00E9 \x2019 ?");
}

TEST_F(TextRules, OnlyMinusOneAllowsNulls) {
    com::ComPtr<kestrine::Formatter> formatter;
    ASSERT_EQ(com::CreateObject(formatter), S_OK);
    // The flag is compared with -1 itself: 1 and 2, true by C++ rules, still give the empty text
    // and not null.
    const struct {
        VARIANT_BOOL flag;
        const wchar_t* quoted;
        const wchar_t* bare;
    } cases[] = {{VARIANT_TRUE, L"null", L"null"}, {1, L"''", L""}, {VARIANT_FALSE, L"''", L""}, {2, L"''", L""}};
    for (const auto& c : cases) {
        com::Bstr quoted;
        com::Bstr bare;
        ASSERT_EQ(formatter->SqlStr(com::Variant(), c.flag, quoted.Put()), S_OK);
        ASSERT_EQ(formatter->SqlParm(com::Variant(), c.flag, bare.Put()), S_OK);
        EXPECT_EQ(quoted.View(), c.quoted) << c.flag;
        EXPECT_EQ(bare.View(), c.bare) << c.flag;
    }
    EXPECT_EQ(formatter->SqlStr(com::Variant(), VARIANT_TRUE, nullptr), E_POINTER);
    EXPECT_EQ(formatter->SafeField(com::Variant(), com::Variant(), com::Variant(), nullptr), E_POINTER);
    EXPECT_EQ(formatter->StrReplace(nullptr, nullptr, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(formatter->ValueStr(nullptr, nullptr), E_POINTER);
    com::Bstr replaced;
    // Null strings as input count as empty texts; just the missing output pointer in the call
    // above is an error.
    ASSERT_EQ(formatter->StrReplace(nullptr, nullptr, nullptr, replaced.Put()), S_OK);
    EXPECT_EQ(replaced.View(), L"");
}

TEST_F(TextRules, ADatabaseRefusesAForeignObjectAsConnectionWithoutErrorInfo) {
    com::ComPtr<kestrine::Database> database;
    ASSERT_EQ(com::CreateObject(database), S_OK);
    com::ComPtr<IDictionary> alias;
    ASSERT_EQ(database->get_Alias(alias.Put()), S_OK);
    com::Variant notAConnection;
    notAConnection.vt = VT_DISPATCH;
    // A genuine COM object that is no connection. The AddRef below pays for the reference the
    // variant gives up when it is cleared; without it the dictionary would be released once too
    // often.
    notAConnection.pdispVal = alias.Get();
    alias->AddRef();
    // A failure without a text of this class must not leave an earlier failure's text
    // in place for the caller to take as this one's.
    com::ComPtr<IDispatch> made;
    PlantStaleErrorInfo();
    EXPECT_EQ(database->NewCommand(notAConnection, made.Put()), E_INVALIDARG);
    EXPECT_FALSE(HasErrorInfo());
    // Planted again because HasErrorInfo would have taken away whatever the first call left, and
    // the second check would then prove nothing.
    PlantStaleErrorInfo();
    EXPECT_EQ(database->NewRecordset(notAConnection, made.Put()), E_INVALIDARG);
    EXPECT_FALSE(HasErrorInfo());
    // Neither failing call may leave an object in the output.
    EXPECT_FALSE(made);
    EXPECT_EQ(database->NewConnection(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(database->get_DataSource(nullptr), E_POINTER);
    EXPECT_EQ(database->get_Alias(nullptr), E_POINTER);
    EXPECT_EQ(database->get_ConnectTimeout(nullptr), E_POINTER);
}

TEST_F(TextRules, SafeFieldReadsOnlyACurrentRecordAndNamesTheFailingStep) {
    com::ComPtr<kestrine::Formatter> formatter;
    ASSERT_EQ(com::CreateObject(formatter), S_OK);
    constexpr HRESULT kAdoFailure = static_cast<HRESULT>(0x800A0E78);
    // BOF or EOF set means no current record, so the default 7 comes back with S_OK and without
    // error info. A failing BOF is reported as the step "Get Field object", a failing Value as
    // "Get Field value"; both return the original code and still hand out the default.
    const struct {
        bool beforeFirst;
        bool afterLast;
        HRESULT bofFailure;
        HRESULT valueFailure;
        HRESULT result;
        LONG value;  // 42 the field's, 7 the default
        const wchar_t* text;
    } cases[] = {
        {false, false, S_OK, S_OK, S_OK, 42, L"(none)"},
        {true, false, S_OK, S_OK, S_OK, 7, L"(none)"},
        {false, true, S_OK, S_OK, S_OK, 7, L"(none)"},
        {false, false, kAdoFailure, S_OK, kAdoFailure, 7, L"Get Field object"},
        {false, false, S_OK, kAdoFailure, kAdoFailure, 7, L"Get Field value"},
    };
    for (const auto& c : cases) {
        FakeRecordset recordset;
        recordset.beforeFirst = c.beforeFirst;
        recordset.afterLast = c.afterLast;
        recordset.bofFailure = c.bofFailure;
        recordset.valueFailure = c.valueFailure;
        com::Variant source;
        source.vt = VT_DISPATCH;
        // No AddRef is needed, since the fake's counts are fixed. The recordset is declared before
        // this variant and so is destroyed after it.
        source.pdispVal = &recordset;
        // Clears what an earlier call left on this thread, so "(none)" shows that this call set no
        // text.
        SetErrorInfo(0, nullptr);
        com::Variant value;
        EXPECT_EQ(formatter->SafeField(source, Text(L"Name"), com::Variant::FromLong(7), &value), c.result);
        EXPECT_EQ(TakeErrorText(), c.text);
        EXPECT_EQ(value.vt, VT_I4);
        EXPECT_EQ(value.lVal, c.value) << c.beforeFirst << c.afterLast;
    }
}

TEST_F(TextRules, DatabaseSettingsStayWholeUnderConcurrentUse) {
    com::ComPtr<kestrine::Database> database;
    ASSERT_EQ(com::CreateObject(database), S_OK);
    // Two lengths and two letters: a read that mixed an old and a new value would match neither
    // text.
    const std::wstring sources[] = {std::wstring(300, L'a'), std::wstring(7, L'b')};
    // Workers just set this flag, and the test thread checks it once after they have ended.
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Locals are captured by reference, which works because all threads are joined before the
        // function returns. The index t is copied, as the loop goes on changing it.
        threads.emplace_back([&, t] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            for (int i = 0; i < 2000; ++i) {
                // Adding t makes neighbouring threads write different texts in the same round.
                database->put_DataSource(com::Bstr(sources[(i + t) % 2]).Get());
                // Cycles through -1, 0 and 1. The check below accepts 1 and 15, as a timeout under
                // 1 reads back as 15.
                database->put_ConnectTimeout(i % 3 - 1);
                com::Bstr read;
                database->get_DataSource(read.Put());
                // Either text is right, since another thread may have written between this
                // thread's put and its get.
                if (read.View() != sources[0] && read.View() != sources[1]) torn = true;
                LONG seconds = 0;
                database->get_ConnectTimeout(&seconds);
                if (seconds != 1 && seconds != 15) torn = true;
            }
            CoUninitialize();
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(torn);
}

}  // namespace
