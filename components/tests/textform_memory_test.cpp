// The memory that loading a Dictionary's text form takes, through AsString put as a C++
// client calls it: nested values are read where they stand in the one text, so the
// process's peak working set grows by a small multiple of the text however deeply it
// nests, not by a copy of the rest of the text at every level.
#include "Dictionary.h"
#include "Kestrine.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/Variant.h>

#include <ProcessMemory.h>
#include <gtest/gtest.h>

#include <string>

using testing_support::ProcessMemory;
using testing_support::Repeated;

namespace {

constexpr size_t kValueLength = 1000000;
// The top-level dictionary and 98 nested ones: one level below the nesting limit.
constexpr int kNestedDictionaries = 98;
// The most the peak may grow by, in multiples of the text's own size (2 bytes a
// character): the loaded value and the parser's small change. A copy per level would
// take about a hundred times the text.
constexpr size_t kAllowedMultiple = 4;

class TextFormMemory : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override { CoUninitialize(); }

    // Loads `text` into a new dictionary; the growth of the peak working set over the
    // working set before the load, in bytes.
    size_t PeakGrowth(const std::wstring& text, HRESULT expected, com::ComPtr<kestrine::Dictionary>& loaded) {
        const com::Bstr bstr(text);
        EXPECT_EQ(com::CreateObject(loaded), S_OK);
        const size_t before = ProcessMemory().WorkingSetSize;
        EXPECT_EQ(loaded->put_AsString(bstr.Get()), expected);
        const size_t peak = ProcessMemory().PeakWorkingSetSize;
        return peak > before ? peak - before : 0;
    }
};

TEST_F(TextFormMemory, AValueNestedNinetyEightDictionariesDeep) {
    const std::wstring text = Repeated(L"a={", kNestedDictionaries) + L"v=" + std::wstring(kValueLength, L'x') +
                              Repeated(L"}", kNestedDictionaries);
    com::ComPtr<kestrine::Dictionary> loaded;
    const size_t growth = PeakGrowth(text, S_OK, loaded);
    EXPECT_LT(growth, kAllowedMultiple * text.size() * sizeof(wchar_t)) << "text of " << text.size() << " characters";

    com::ComPtr<IDictionary> level(loaded.Get());
    const com::Bstr a(L"a");
    for (int i = 0; i < kNestedDictionaries; ++i) {
        com::Variant item;
        ASSERT_EQ(level->get_Item(a.Get(), &item), S_OK);
        ASSERT_EQ(item.vt, VT_DISPATCH) << "level " << i;
        com::ComPtr<IDictionary> next;
        ASSERT_EQ(item.pdispVal->QueryInterface(IID_IDictionary, reinterpret_cast<void**>(next.Put())), S_OK);
        level = next;
    }
    com::Variant value;
    const com::Bstr v(L"v");
    ASSERT_EQ(level->get_Item(v.Get(), &value), S_OK);
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(SysStringLen(value.bstrVal), kValueLength);
}

// Each "=" begins an item without a key, whose value is merged as text in turn: one
// level deeper each time, until the nesting limit ends the load.
TEST_F(TextFormMemory, ATextOfEqualsSignsFailsTheNestingLimit) {
    const std::wstring text(kValueLength, L'=');
    com::ComPtr<kestrine::Dictionary> loaded;
    const size_t growth = PeakGrowth(text, HRESULT_FROM_WIN32(ERROR_STACK_OVERFLOW), loaded);
    EXPECT_LT(growth, kAllowedMultiple * text.size() * sizeof(wchar_t)) << "text of " << text.size() << " characters";
    LONG count = -1;
    loaded->get_Count(&count);
    EXPECT_EQ(count, 0);
}

}  // namespace
