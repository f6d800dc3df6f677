// MemFile called as a compiled client calls it, for what a script cannot show:
// GetLine's NextStart (a long passed by reference) through IDispatch, and Unicode put
// with values other than -1.
#include "Kestrine.h"
#include "MemFile.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/Variant.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>


namespace {

class MappedFixture : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        char folder[MAX_PATH + 1];
        GetTempPathA(sizeof folder, folder);
        path_ = std::string(folder) + "kx-memfile-test.txt";
        FILE* f = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("first line\r\nsecond\r\n", f);
        std::fclose(f);
        ASSERT_EQ(com::CreateObject(file_), S_OK);
    }
    void TearDown() override {
        file_.Reset();
        DeleteFileA(path_.c_str());
        CoUninitialize();
    }
    void OpenAndMap() {
        com::Bstr name(std::wstring(path_.begin(), path_.end()));
        ASSERT_EQ(file_->Open(name.Get(), nullptr), S_OK);
        ASSERT_EQ(file_->MapView(0, 0, 0), S_OK);
    }
    // GetLine through IDispatch, NextStart as VT_I4 | VT_BYREF.
    HRESULT GetLine(LONG start, LONG length, LONG& nextStart, std::wstring& line) {
        com::ComPtr<IDispatch> dispatch;
        file_->QueryInterface(IID_IDispatch, dispatch.PutVoid());
        com::Bstr member(L"GetLine");
        LPOLESTR names[] = {member.Get()};
        DISPID id = 0;
        HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr)) return hr;
        VARIANT args[3];  // in reverse order
        args[0].vt = VT_I4 | VT_BYREF;
        args[0].plVal = &nextStart;
        args[1].vt = VT_I4;
        args[1].lVal = length;
        args[2].vt = VT_I4;
        args[2].lVal = start;
        DISPPARAMS params = {args, nullptr, 3, 0};
        com::Variant result;
        hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
        if (SUCCEEDED(hr) && result.vt == VT_BSTR) line = com::View(result.bstrVal);
        return hr;
    }

    std::string path_;
    com::ComPtr<kestrine::MemFile> file_;
};

TEST_F(MappedFixture, GetLineWalksTheCrLfLinesThroughIDispatch) {
    OpenAndMap();
    struct Step {
        LONG start, length;
        const wchar_t* line;
        LONG next;
    } steps[] = {
        {0, 0, L"first line\r\n", 12},
        {12, 0, L"second\r\n", -1},
        {0, 5, L"first", 5},         // cut at Length, going on at the next character
        {5, 100, L" line\r\n", 12},  // Length beyond the view is cut to it
        {18, -1, L"\r\n", -1},
        {20, 0, L"", -1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.start);
        LONG next = 12345;
        std::wstring line;
        ASSERT_EQ(GetLine(s.start, s.length, next, line), S_OK);
        EXPECT_EQ(line, s.line);
        EXPECT_EQ(next, s.next);
    }
    LONG next = 0;
    std::wstring line;
    EXPECT_EQ(GetLine(21, 0, next, line), DISP_E_EXCEPTION) << "a Start after the view";
    BSTR direct = nullptr;
    EXPECT_EQ(file_->GetLine(0, 0, nullptr, &direct), S_OK) << "NextStart may be left out";
    SysFreeString(direct);
    EXPECT_EQ(file_->GetLine(0, 0, &next, nullptr), E_POINTER);
}

TEST_F(MappedFixture, UnicodeIsTrueOnlyForMinusOne) {
    for (VARIANT_BOOL value : {static_cast<VARIANT_BOOL>(1), static_cast<VARIANT_BOOL>(2), VARIANT_FALSE}) {
        ASSERT_EQ(file_->put_Unicode(value), S_OK);
        VARIANT_BOOL unicode = VARIANT_TRUE;
        ASSERT_EQ(file_->get_Unicode(&unicode), S_OK);
        EXPECT_EQ(unicode, VARIANT_FALSE) << value;
    }
    ASSERT_EQ(file_->put_Unicode(VARIANT_TRUE), S_OK);
    VARIANT_BOOL unicode = VARIANT_FALSE;
    ASSERT_EQ(file_->get_Unicode(&unicode), S_OK);
    EXPECT_EQ(unicode, VARIANT_TRUE);
}

TEST_F(MappedFixture, AUnicodeViewDoublesLengthAndOffset) {
    ASSERT_EQ(file_->put_Unicode(VARIANT_TRUE), S_OK);
    OpenAndMap();
    com::Bstr text;
    ASSERT_EQ(file_->get_Data(0, 100, text.Put()), S_OK);
    EXPECT_EQ(text.Length(), 10u) << "20 bytes are 10 characters";
    ASSERT_EQ(file_->MapView(3, 0, 0), S_OK);
    ASSERT_EQ(file_->get_Data(0, 100, text.Put()), S_OK);
    EXPECT_EQ(text.Length(), 3u);
    // An offset of 0x80000000 characters is 0x1_0000_0000 bytes: past this file's end,
    // not wrapped round to its start.
    EXPECT_TRUE(FAILED(file_->MapView(1, static_cast<LONG>(0x80000000u), 0)));
}

}  // namespace
