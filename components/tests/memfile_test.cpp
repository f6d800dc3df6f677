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
#include <string_view>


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

// Unicode is a 32-bit BOOL to a script (VT_I4, not VT_BOOL); only -1 sets it, and it
// reads back as -1 so that a script's True compares equal.
TEST_F(MappedFixture, UnicodeIsALongTrueOnlyForMinusOne) {
    com::ComPtr<IDispatch> dispatch;
    ASSERT_EQ(file_->QueryInterface(IID_IDispatch, dispatch.PutVoid()), S_OK);
    const DISPID unicode = 7;
    auto put = [&](LONG value) {
        VARIANT arg;
        arg.vt = VT_I4;
        arg.lVal = value;
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params = {&arg, &named, 1, 1};
        return dispatch->Invoke(unicode, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                                nullptr, nullptr);
    };
    auto get = [&](com::Variant& result) {
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        return dispatch->Invoke(unicode, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                                nullptr);
    };
    struct Case {
        LONG put;
        LONG read;
    } cases[] = {{1, 0}, {2, 0}, {0, 0}, {-1, -1}, {0x7FFFFFFF, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.put);
        ASSERT_EQ(put(c.put), S_OK);
        com::Variant result;
        ASSERT_EQ(get(result), S_OK);
        EXPECT_EQ(result.vt, VT_I4);
        EXPECT_EQ(result.lVal, c.read);
    }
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
    // 0x8000_0000_0000_0000 characters would be 2^64 bytes: refused, not wrapped to 0.
    EXPECT_EQ(file_->MapView(1, 0, static_cast<LONG>(0x80000000u)), E_INVALIDARG);
    EXPECT_EQ(file_->MapView(1, 0, -1), E_INVALIDARG);
}

// A view larger than 2 GB (a sparse file, 64-bit only): a line whose end lies past
// 0x7FFFFFFF has a next start that NextStart cannot hold; it is refused, never handed
// out negative.
TEST(MemFileClass, NoNegativeNextStartPastTwoGigabytes) {
    if (sizeof(void*) < 8) GTEST_SKIP() << "a 2 GB view needs a 64-bit address space";
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    char folder[MAX_PATH + 1];
    GetTempPathA(sizeof folder, folder);
    const std::string path = std::string(folder) + "kx-memfile-2gb.bin";
    {
        HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        LARGE_INTEGER at;
        at.QuadPart = 0x7FFFFFF0;
        DWORD written = 0;
        ASSERT_TRUE(SetFilePointerEx(f, at, nullptr, FILE_BEGIN));
        ASSERT_TRUE(WriteFile(f, "short\n", 6, &written, nullptr));  // ends at 0x7FFFFFF6
        at.QuadPart = 0x80000000;
        ASSERT_TRUE(SetFilePointerEx(f, at, nullptr, FILE_BEGIN));
        ASSERT_TRUE(WriteFile(f, "\nrest", 5, &written, nullptr));  // file size 0x80000005
        CloseHandle(f);
    }
    {
        com::ComPtr<kestrine::MemFile> file;
        ASSERT_EQ(com::CreateObject(file), S_OK);
        com::Bstr name(std::wstring(path.begin(), path.end()));
        ASSERT_EQ(file->Open(name.Get(), nullptr), S_OK);
        ASSERT_EQ(file->MapView(0, 0, 0), S_OK);
        LONG next = 0;
        com::Bstr line;
        ASSERT_EQ(file->GetLine(0x7FFFFFF0, 0, &next, line.Put()), S_OK);
        EXPECT_EQ(line.View(), L"short\n");
        EXPECT_EQ(next, 0x7FFFFFF6);
        // From 0x7FFFFFF6 the line runs to the LF at 0x80000000: the next line starts at
        // 0x80000001, inside the view but beyond a LONG.
        next = 12345;
        EXPECT_EQ(file->GetLine(0x7FFFFFF6, 0, &next, line.Put()), DISP_E_OVERFLOW);
        EXPECT_GE(next, -1) << "no negative NextStart";
        // Without NextStart the line itself can still be read.
        ASSERT_EQ(file->GetLine(0x7FFFFFF6, 0, nullptr, line.Put()), S_OK);
        EXPECT_EQ(line.Length(), 11u);
        file->Close();
    }
    DeleteFileA(path.c_str());
    CoUninitialize();
}

// The files in a folder (its own entries "." and ".." left out).
int FilesIn(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return -1;
    int count = 0;
    do {
        if (std::wstring_view(found.cFileName) != L"." && std::wstring_view(found.cFileName) != L"..") ++count;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return count;
}

// With TMP at a folder whose name holds an L with a stroke (which code page 1252
// lacks), the temporary file is made in that folder, never in the one that best fit
// would name ("L" in its place), which may be another user's. The empty file does not
// map, so Open fails and takes its file away again; the name it made stays in Filename.
TEST(MemFileClass, TheTemporaryFileIsMadeInTheFolderThatTmpNames) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    wchar_t temporary[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
    ASSERT_GT(length, 0u);
    const std::wstring own = std::wstring(temporary, length) + L"kx-memfile-\u0141ukasz";
    const std::wstring lookAlike = std::wstring(temporary, length) + L"kx-memfile-Lukasz";
    ASSERT_TRUE(CreateDirectoryW(own.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CreateDirectoryW(lookAlike.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    std::wstring saved(32767, L'\0');
    saved.resize(GetEnvironmentVariableW(L"TMP", saved.data(), static_cast<DWORD>(saved.size())));
    ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", own.c_str()));
    {
        com::ComPtr<kestrine::MemFile> file;
        ASSERT_EQ(com::CreateObject(file), S_OK);
        EXPECT_TRUE(FAILED(file->Open(nullptr, nullptr)));
        com::Bstr name;
        ASSERT_EQ(file->get_Filename(name.Put()), S_OK);
        const std::wstring_view made = name.View();
        EXPECT_EQ(made.substr(0, own.size() + 1), own + L"\\");
        EXPECT_EQ(made.substr(own.size() + 1, 3), L"mmf");
        EXPECT_EQ(FilesIn(lookAlike), 0);
        EXPECT_EQ(FilesIn(own), 0);
    }
    SetEnvironmentVariableW(L"TMP", saved.empty() ? nullptr : saved.c_str());
    RemoveDirectoryW(own.c_str());
    RemoveDirectoryW(lookAlike.c_str());
    CoUninitialize();
}

}  // namespace
