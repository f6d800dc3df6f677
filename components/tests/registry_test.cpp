// Registry called as a C++ client: data a script cannot write (texts stored without a
// terminator), the registry views of 32-bit and 64-bit builds, and the choice of the
// remote registry (Wine opens its own name in any letter case, so a script cannot see it).
#include "Kestrine.h"
#include "Registry.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/Variant.h>

#include <gtest/gtest.h>

#include <string>

using namespace kestrine;

namespace {

// Relative to HKEY_CURRENT_USER. TearDown deletes the whole tree under this path, so it must not
// name a key that anything else uses.
const wchar_t kTestKey[] = L"Software\\KestrineRegistryCppTest";

class RegistryObject : public ::testing::Test {
protected:
    void SetUp() override {
        // S_OK is demanded exactly: CoInitializeEx answers S_FALSE when the thread already has an
        // apartment, so one left open by earlier code fails here.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        ASSERT_EQ(com::CreateObject(registry_), S_OK);
    }
    void TearDown() override {
        // The object has to go before CoUninitialize; left to the fixture's destructor, it would
        // be released after the apartment had closed.
        registry_.Reset();
        // The result is ignored because a test that did not create the key leaves nothing to
        // delete.
        RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
        CoUninitialize();
    }

    // Without a mask this just creates the key. With one, the same key is opened again under that
    // mask, and the object's next calls start from it.
    HRESULT Create(const wchar_t* hive, const wchar_t* key, REGSAM mask = 0) {
        com::Variant root = com::Variant::FromString(hive);
        const HRESULT hr = registry_->Create(root, com::Bstr(key).Get());
        if (FAILED(hr) || mask == 0) return hr;
        return registry_->Open(root, com::Bstr(key).Get(), static_cast<RegistrySAM>(mask));
    }

    com::ComPtr<kestrine::Registry> registry_;
};

TEST_F(RegistryObject, TextsWithoutTerminatorEndAtTheirData) {
    ASSERT_EQ(Create(L"HKCU", kTestKey), S_OK);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kTestKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    const std::string full(2047, 'x');
    // The sizes count the letters and leave out the NUL behind them: 3 for "abc", 2047 for the
    // long text.
    RegSetValueExA(key, "Short", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3);
    RegSetValueExA(key, "Full", 0, REG_SZ, reinterpret_cast<const BYTE*>(full.data()), 2047);
    // A single percent sign forms no %name% pair, so the expected text is the same whether or not
    // the value is expanded.
    RegSetValueExA(key, "Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>("a%b"), 3);
    RegCloseKey(key);
    const struct {
        const wchar_t* name;
        std::wstring expected;
    } cases[] = {{L"Short", L"abc"}, {L"Full", std::wstring(2047, L'x')}, {L"Expand", L"a%b"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + wcslen(c.name)));
        com::Variant value;
        ASSERT_EQ(registry_->get_Value(com::Bstr(c.name).Get(), &value), S_OK);
        ASSERT_EQ(value.vt, VT_BSTR);
        EXPECT_TRUE(com::View(value.bstrVal) == c.expected) << "length " << SysStringLen(value.bstrVal);
    }
}

TEST_F(RegistryObject, AnObjectSeesTheRegistryViewOfItsOwnBuildUnlessTheMaskSaysOtherwise) {
    const wchar_t* path = L"Software\\KestrineViewTest";
    ASSERT_EQ(Create(L"HKLM", path), S_OK);
    // Pointer size tells the build: 4 bytes means a 32-bit process, whose default is the 32-bit
    // view. The test needs 64-bit Windows, where HKLM\Software exists once per view, and the right
    // to write there.
    const REGSAM ownView = sizeof(void*) == 4 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    const REGSAM otherView = sizeof(void*) == 4 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | ownView, &key), ERROR_SUCCESS);
    if (key) RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | otherView, &key), ERROR_FILE_NOT_FOUND);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path, ownView, 0);

    // An explicit mask with the other view's flag reaches that view.
    ASSERT_EQ(Create(L"HKLM", L"Software", KEY_ALL_ACCESS | otherView), S_OK);
    // The empty root means the key the object already holds, here Software in the other view, so
    // the new key lands in that view.
    ASSERT_EQ(registry_->Create(com::Variant(), com::Bstr(L"KestrineViewTest").Get()), S_OK);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | otherView, &key), ERROR_SUCCESS);
    if (key) RegCloseKey(key);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path, otherView, 0);
}

TEST(RemoteRegistry, AnyDifferenceFromTheLocalNameIsAnotherComputer) {
    const struct {
        const wchar_t* configured;
        bool remote;
    } cases[] = {
        {L"KXHOST", false},
        {L"kxhost", true},     // letter case counts
        {L"KxHost", true},
        {L"KXHOST ", true},    // so does length
        {L"KXHOS", true},
        {L"\\\\KXHOST", true},
        {L"OTHER", true},
        {L"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsRemoteComputer(c.configured, L"KXHOST"), c.remote) << std::string(c.configured, c.configured + wcslen(c.configured));
    // The explicit length 7 keeps the NUL after the six letters; without it the string would stop
    // at six and equal the local name.
    EXPECT_TRUE(IsRemoteComputer(std::wstring(L"KXHOST\0", 7), L"KXHOST")) << "a NUL inside counts";
}

}  // namespace
