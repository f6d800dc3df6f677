// The toolkit's type library registration, from a program that carries two libraries:
// TYPELIB 1 described for its own architecture, TYPELIB 2 for the other one. Registering
// writes the key of the program's own platform ("win32" in a 32-bit program, "win64" in
// a 64-bit one) and never the other's.
#include <windows.h>
#include <oleauto.h>

#include <com/Registration.h>

#include <gtest/gtest.h>

#include <string>

namespace {

const GUID kLibraryId = {0x9D4A7C15, 0x2E63, 0x4B8F, {0xA1, 0xD0, 0x5C, 0x7E, 0x3F, 0x92, 0xB8, 0x46}};
const wchar_t kLibraryKey[] = L"TypeLib\\{9D4A7C15-2E63-4B8F-A1D0-5C7E3F92B846}";

#ifdef _WIN64
const wchar_t kOwnPlatform[] = L"win64";
const wchar_t kOtherPlatform[] = L"win32";
#else
const wchar_t kOwnPlatform[] = L"win32";
const wchar_t kOtherPlatform[] = L"win64";
#endif

std::wstring ProgramPath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

bool KeyExists(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

class TypeLibraryRegistration : public ::testing::Test {
protected:
    void SetUp() override { RemoveLibraryKey(); }
    void TearDown() override { RemoveLibraryKey(); }
    static void RemoveLibraryKey() { RegDeleteTreeW(HKEY_CLASSES_ROOT, kLibraryKey); }
};

TEST_F(TypeLibraryRegistration, WritesTheKeyOfTheProgramsOwnPlatform) {
    EXPECT_EQ(std::wstring(com::TypeLibraryPlatform()), kOwnPlatform);
    ASSERT_EQ(com::RegisterModuleTypeLibrary(ProgramPath()), S_OK);
    const std::wstring version = std::wstring(kLibraryKey) + L"\\1.0\\0\\";
    EXPECT_TRUE(KeyExists(version + kOwnPlatform));
    EXPECT_FALSE(KeyExists(version + kOtherPlatform));
    EXPECT_EQ(UnRegisterTypeLib(kLibraryId, 1, 0, 0, com::TypeLibrarySysKind()), S_OK);
}

TEST_F(TypeLibraryRegistration, RefusesALibraryDescribedForTheOtherArchitecture) {
    EXPECT_EQ(com::RegisterModuleTypeLibrary(ProgramPath() + L"\\2"), TYPE_E_BADMODULEKIND);
    EXPECT_FALSE(KeyExists(kLibraryKey));
}

}  // namespace
