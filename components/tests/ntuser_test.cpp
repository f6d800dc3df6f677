// NTUser as a C++ client calls it: what a script cannot arrange (a file another handle
// holds open without read sharing, null arguments).
#include "Kestrine.h"
#include "NTUser.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class NTUserObject : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        ASSERT_EQ(com::CreateObject(user_), S_OK);
    }
    void TearDown() override {
        user_.Reset();
        CoUninitialize();
    }
    com::ComPtr<kestrine::NTUser> user_;
};

TEST_F(NTUserObject, AFileHeldForWritingWithoutReadSharingCannotBeOpened) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "kx-ntuser-locked.txt";
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    const com::Bstr wide(std::wstring(path.begin(), path.end()));
    VARIANT_BOOL result = VARIANT_TRUE;
    EXPECT_EQ(user_->HasAccess(wide.Get(), &result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
    CloseHandle(writer);
    EXPECT_EQ(user_->HasAccess(wide.Get(), &result), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
    DeleteFileA(path.c_str());
}

TEST_F(NTUserObject, NullArgumentsAndResults) {
    VARIANT_BOOL result = VARIANT_TRUE;
    EXPECT_EQ(user_->HasAccess(nullptr, &result), E_POINTER);
    EXPECT_EQ(user_->get_IsInGroup(nullptr, &result), E_POINTER);
    EXPECT_EQ(user_->get_IsInRole(nullptr, &result), E_POINTER);
    EXPECT_EQ(user_->get_Name(nullptr), E_POINTER);
    EXPECT_EQ(user_->get_Groups(nullptr), E_POINTER);
}

}  // namespace
