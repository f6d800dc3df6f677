// Crypto and MSCrypto called directly, as a C++ client calls them, for what a script
// cannot show: null strings against empty ones, null result pointers, zero bytes in
// cipher text, the enumerations of the type library, and the rules that pick an
// HRESULT and a mapping of bytes to characters.
#include "Crypto.h"
#include "ErrorReporting.h"
#include "Kestrine.h"
#include "MSCrypto.h"
#include "MSCryptoFormat.h"
#include "MSCryptoKey.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/TypeLibrary.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class Ciphers : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(Ciphers, CryptoTreatsNullAsEmpty) {
    com::ComPtr<kestrine::Crypto> crypto;
    ASSERT_EQ(com::CreateObject(crypto), S_OK);
    com::Bstr key(L"key"), text(L"text"), result;
    ASSERT_EQ(crypto->Encrypt(nullptr, key.Get(), result.Put()), S_OK);
    EXPECT_FALSE(result.IsNull());
    EXPECT_TRUE(result.IsEmpty());
    ASSERT_EQ(crypto->Encrypt(text.Get(), nullptr, result.Put()), S_OK);
    EXPECT_EQ(result.View(), L"text");
    // Text ends at its first NUL character.
    const wchar_t withNul[] = {L'a', L'b', 0, L'c'};
    com::Bstr cut(std::wstring_view(withNul, 4));
    ASSERT_EQ(crypto->Encrypt(cut.Get(), nullptr, result.Put()), S_OK);
    EXPECT_EQ(result.View(), L"ab");
    EXPECT_EQ(crypto->Encrypt(text.Get(), key.Get(), nullptr), E_POINTER);
    EXPECT_EQ(crypto->Decrypt(text.Get(), key.Get(), nullptr), E_POINTER);
    EXPECT_EQ(crypto->GenerateKey(nullptr), E_POINTER);
}

TEST_F(Ciphers, MSCryptoChecksTheResultPointerFirst) {
    com::ComPtr<kestrine::MSCrypto> crypto;
    ASSERT_EQ(com::CreateObject(crypto), S_OK);
    com::Bstr text(L"text");
    EXPECT_EQ(crypto->Encrypt(text.Get(), nullptr, nullptr), E_POINTER);
    EXPECT_EQ(crypto->GenerateKey(nullptr), E_POINTER);
    BOOL done = TRUE;
    EXPECT_EQ(crypto->EncryptFile(text.Get(), text.Get(), nullptr, &done), E_FAIL) << "not initialised";
    EXPECT_EQ(done, FALSE);
    // A null text is a null result once initialised; the object is Apartment-threaded,
    // without the free-threaded marshaler.
    ASSERT_EQ(crypto->Initialize(ckUser, caStream), S_OK);
    BSTR result = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(crypto->Encrypt(nullptr, nullptr, &result), S_OK);
    EXPECT_EQ(result, nullptr);
    com::ComPtr<IUnknown> marshal;
    EXPECT_EQ(crypto->QueryInterface(IID_IMarshal, marshal.PutVoid()), E_NOINTERFACE);
}

TEST_F(Ciphers, MSCryptoKeepsZeroBytesOfCipherText) {
    com::ComPtr<kestrine::MSCrypto> crypto;
    ASSERT_EQ(com::CreateObject(crypto), S_OK);
    ASSERT_EQ(crypto->Initialize(ckUser, caStream), S_OK);
    std::wstring plain;
    for (int i = 1; i <= 600; ++i) plain += static_cast<wchar_t>(L'a' + i % 26);
    com::Bstr text(plain), encrypted, decrypted;
    ASSERT_EQ(crypto->Encrypt(text.Get(), nullptr, encrypted.Put()), S_OK);
    EXPECT_NE(encrypted.View().find(L'\0'), std::wstring_view::npos) << "the length field holds zero bytes";
    ASSERT_EQ(crypto->Decrypt(encrypted.Get(), nullptr, decrypted.Put()), S_OK);
    EXPECT_EQ(decrypted.View(), plain);
}

TEST_F(Ciphers, TheTypeLibraryNamesTheCipherEnumerationAndItsAlias) {
    ITypeInfo* info = nullptr;
    ASSERT_EQ(com::TypeLibrary::InterfaceInfo(IID_IMSCrypto, &info), S_OK);
    com::ComPtr<ITypeLib> library;
    UINT index = 0;
    ASSERT_EQ(info->GetContainingTypeLib(library.Put(), &index), S_OK);
    struct Expected {
        const wchar_t* name;
        TYPEKIND kind;
    } expected[] = {{L"CryptoAlogrithm", TKIND_ENUM}, {L"CryptoAlgorithm", TKIND_ALIAS}, {L"CryptoKeyset", TKIND_ENUM}};
    for (const Expected& e : expected) {
        com::ComPtr<ITypeInfo> found;
        MEMBERID member = 0;
        USHORT count = 1;
        com::Bstr name(e.name);
        ASSERT_EQ(library->FindName(name.Get(), 0, found.Put(), &member, &count), S_OK);
        ASSERT_EQ(count, 1u) << std::string(name.View().begin(), name.View().end());
        TYPEATTR* attributes = nullptr;
        ASSERT_EQ(found->GetTypeAttr(&attributes), S_OK);
        EXPECT_EQ(attributes->typekind, e.kind);
        if (e.kind == TKIND_ALIAS) {
            const GUID alias = {0x6DB4B070, 0xAA63, 0x11D2, {0x87, 0x5A, 0x00, 0x60, 0x08, 0x8C, 0x4D, 0x0C}};
            EXPECT_TRUE(IsEqualGUID(attributes->guid, alias));
        }
        found->ReleaseTypeAttr(attributes);
    }
}

TEST_F(Ciphers, CryptoWithoutAKeyGivesTheTextBackExactly) {
    com::ComPtr<kestrine::Crypto> crypto;
    ASSERT_EQ(com::CreateObject(crypto), S_OK);
    // Characters that the ANSI code page lacks, and a lone surrogate: a round trip through
    // the code page would change them.
    const std::wstring text = L"\u4E2D\u6587 \u0394 \xD800 caf\u00e9";
    const com::Bstr given(text), empty(L"");
    for (BSTR key : {static_cast<BSTR>(nullptr), empty.Get()}) {
        com::Bstr result;
        ASSERT_EQ(crypto->Encrypt(given.Get(), key, result.Put()), S_OK);
        EXPECT_EQ(result.View(), text);
        ASSERT_EQ(crypto->Decrypt(given.Get(), key, result.Put()), S_OK);
        EXPECT_EQ(result.View(), text);
    }
}

// A file name with a character that the ANSI code page (1252 in the test prefix) cannot
// hold exactly is refused before any file is opened: its best-fit look-alike (a
// backslash, a full stop) would name another file.
TEST_F(Ciphers, MSCryptoRefusesFileNamesTheCodePageCannotHold) {
    com::ComPtr<kestrine::MSCrypto> crypto;
    ASSERT_EQ(com::CreateObject(crypto), S_OK);
    ASSERT_EQ(crypto->Initialize(ckUser, caStream), S_OK);
    wchar_t folder[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    const std::wstring plain = std::wstring(folder) + L"kx-crypto-test-plain";
    const HANDLE file = CreateFileW(plain.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    const std::wstring lookAlikes[] = {std::wstring(folder) + L"kx-crypto-test\uFF3Cx",
                                       std::wstring(folder) + L"kx-crypto-test\uFF0Ecipher"};
    for (const std::wstring& name : lookAlikes) {
        BOOL done = TRUE;
        const com::Bstr source(plain), target(name), key(L"k");
        EXPECT_EQ(crypto->EncryptFile(source.Get(), target.Get(), key.Get(), &done), E_INVALIDARG);
        EXPECT_EQ(done, FALSE);
        com::ComPtr<IErrorInfo> info;
        ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
        com::Bstr text;
        info->GetDescription(text.Put());
        EXPECT_EQ(text.View(), L"The file name holds a character that the system code page cannot represent");
        EXPECT_EQ(crypto->DecryptFile(target.Get(), source.Get(), key.Get(), &done), E_INVALIDARG);
    }
    EXPECT_EQ(GetFileAttributesW((std::wstring(folder) + L"kx-crypto-test\\x").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW((std::wstring(folder) + L"kx-crypto-test.cipher").c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileW(plain.c_str());
}

// Initialize's failures of CryptGetUserKey and CryptGenKey carry the thread's last error
// as the HRESULT: a Win32 code becomes its HRESULT, an HRESULT stays, and no error at all
// is still a failure.
TEST(MSCryptoRules, ALastErrorBecomesAFailingResult) {
    const struct {
        DWORD error;
        HRESULT expected;
    } cases[] = {
        {0, E_FAIL},
        {ERROR_ACCESS_DENIED, static_cast<HRESULT>(0x80070005)},
        {ERROR_FILE_NOT_FOUND, static_cast<HRESULT>(0x80070002)},
        {static_cast<DWORD>(NTE_BAD_KEYSET), NTE_BAD_KEYSET},
        {static_cast<DWORD>(NTE_NO_KEY), NTE_NO_KEY},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kestrine::FailureCode(static_cast<HRESULT>(c.error)), c.expected) << c.error;
        EXPECT_TRUE(FAILED(kestrine::FailureCode(static_cast<HRESULT>(c.error)))) << c.error;
    }
}

// Cipher text goes through the ANSI code page only where it has one byte per character.
TEST(MSCryptoRules, CipherTextUsesTheCodePageOnlyWhereItIsSingleByte) {
    const struct {
        UINT maxCharSize;
        bool throughCodePage;
    } cases[] = {{1, true}, {2, false}, {4, false}};
    for (const auto& c : cases) {
        CPINFO info{};
        info.MaxCharSize = c.maxCharSize;
        EXPECT_EQ(kestrine::CipherTextThroughCodePage(info), c.throughCodePage) << c.maxCharSize;
    }
}

}  // namespace
