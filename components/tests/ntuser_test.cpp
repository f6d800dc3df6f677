// NTUser as a C++ client calls it: what a script cannot arrange (a file another handle
// holds open without read sharing, null arguments).
#include "CallerToken.h"
#include "Kestrine.h"
#include "NTUser.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// A new file of this name in the temporary folder, held open without sharing when
// `held` is given, else closed; its path.
std::string TemporaryFile(const char* name, HANDLE* held = nullptr) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + name;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    if (held) *held = file;
    else CloseHandle(file);
    return path;
}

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
    HANDLE writer = INVALID_HANDLE_VALUE;
    const std::string path = TemporaryFile("kx-ntuser-locked.txt", &writer);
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

// What the probe asked CreateFileA for.
struct OpenRequest {
    std::string path;
    DWORD access, sharing, disposition, flags;
} lastOpen;

HANDLE WINAPI RecordOpen(LPCSTR path, DWORD access, DWORD sharing, LPSECURITY_ATTRIBUTES, DWORD disposition,
                         DWORD flags, HANDLE) {
    lastOpen = {path, access, sharing, disposition, flags};
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
}

TEST(PathProbe, OpensForReadingWithIdentificationOnly) {
    // A pipe or UNC path may lead to a server that impersonates whoever opens it: the
    // probe lets it identify the caller and nothing more.
    EXPECT_FALSE(kestrine::CanOpenPath("\\\\.\\pipe\\kx-probe", &RecordOpen));
    EXPECT_EQ(lastOpen.path, "\\\\.\\pipe\\kx-probe");
    EXPECT_EQ(lastOpen.access, static_cast<DWORD>(GENERIC_READ));
    EXPECT_EQ(lastOpen.sharing, static_cast<DWORD>(FILE_SHARE_READ));
    EXPECT_EQ(lastOpen.disposition, static_cast<DWORD>(OPEN_EXISTING));
    EXPECT_EQ(lastOpen.flags, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION));
}

TEST_F(NTUserObject, APathTheCodePageCannotHoldIsRefusedNotProbedAsALookAlike) {
    const std::string probe = TemporaryFile("kx-ntuser.probe");
    // With best fit the full-width full stop would name the file above.
    std::wstring path(probe.begin(), probe.end());
    path[path.rfind(L'.')] = L'\xFF0E';
    VARIANT_BOOL result = VARIANT_TRUE;
    EXPECT_EQ(user_->HasAccess(com::Bstr(path).Get(), &result), E_INVALIDARG);
    EXPECT_EQ(result, VARIANT_FALSE);
    EXPECT_EQ(user_->HasAccess(com::Bstr(std::wstring(probe.begin(), probe.end())).Get(), &result), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
    DeleteFileA(probe.c_str());
}

}  // namespace
