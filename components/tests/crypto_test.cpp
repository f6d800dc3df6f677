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
#include "ErrorInfoText.h"
#include "HeapSearch.h"
#include "ImportSlots.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/TypeLibrary.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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

// Once Encrypt and Decrypt have returned, no copy of the plain text or the pass phrase is
// left in the process's heaps, in use or freed: only the caller's strings (UTF-16) and
// the decrypted result hold them. That holds too for a decryption that fails midway,
// after most of the plain text came out (a text cut short of a whole block).
TEST_F(Ciphers, CryptoLeavesNoCopyOfPlainTextOrPassPhrase) {
    static const wchar_t plainText[] =
        L"plain text that no one else may read: 7b1e4c09d2f3a8e6 5c0f9a2b71d4e3c8 a6e1f7b30c9d5248 the end";
    static const wchar_t passPhrase[] =
        L"pass phrase that opens the text above: 0e9d8c7b6a5f4e3d 2c1b0a9f8e7d6c5b 4a3f2e1d0c9b8a7f";
    char plainBytes[sizeof plainText / sizeof plainText[0]];
    char passBytes[sizeof passPhrase / sizeof passPhrase[0]];
    testing_support::Narrowed(plainText, plainBytes);
    testing_support::Narrowed(passPhrase, passBytes);
    // The failed decryption gives out whole blocks only, the last one held back: a middle
    // part of the plain text is what it would leave.
    bool left[2][2];  // [after the round trip, after the failed decryption][plain text, pass phrase]
    auto look = [&](bool* found) {
        found[0] = testing_support::MiddleFoundInHeaps(plainBytes);
        found[1] = testing_support::MiddleFoundInHeaps(passBytes);
    };

    com::ComPtr<kestrine::Crypto> crypto;
    ASSERT_EQ(com::CreateObject(crypto), S_OK);
    const com::Bstr plain(plainText), key(passPhrase);
    com::Bstr encrypted, decrypted;
    ASSERT_EQ(crypto->Encrypt(plain.Get(), key.Get(), encrypted.Put()), S_OK);
    ASSERT_EQ(crypto->Decrypt(encrypted.Get(), key.Get(), decrypted.Put()), S_OK);
    look(left[0]);
    const com::Bstr cut(encrypted.View().substr(0, encrypted.View().size() - 4));
    com::Bstr none;
    const HRESULT failed = crypto->Decrypt(cut.Get(), key.Get(), none.Put());
    look(left[1]);

    ASSERT_EQ(decrypted.View(), plainText);
    ASSERT_EQ(failed, E_INVALIDARG);
    const char* when[] = {"after the round trip", "after the failed decryption"};
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(left[i][0]) << "a copy of the plain text is left " << when[i];
        EXPECT_FALSE(left[i][1]) << "a copy of the pass phrase is left " << when[i];
    }
}

// The 6-bit value of a Base64 character.
unsigned Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : 63;
}

// The lowest address of the committed, readable pages that run unbroken up to `at` in
// its allocation (a thread's stack: its guard page and the pages not yet committed end
// them).
const char* ReadableDownFrom(const void* at) {
    MEMORY_BASIC_INFORMATION region;
    if (!VirtualQuery(at, &region, sizeof region)) return static_cast<const char*>(at);
    const char* address = static_cast<const char*>(region.AllocationBase);
    const char* low = nullptr;
    while (address <= at && VirtualQuery(address, &region, sizeof region)) {
        const bool readable = region.State == MEM_COMMIT && !(region.Protect & (PAGE_GUARD | PAGE_NOACCESS));
        if (!readable)
            low = nullptr;
        else if (!low)
            low = static_cast<const char*>(region.BaseAddress);
        address = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    }
    return low ? low : static_cast<const char*>(at);
}

// Once Encrypt has returned, the key check (SHA-1 of pass phrase and salt, enough to try
// guessed pass phrases offline) is nowhere in what its call left on the stack.
TEST_F(Ciphers, CryptoLeavesNoKeyCheckOnTheStack) {
    com::ComPtr<kestrine::Crypto> crypto;
    ASSERT_EQ(com::CreateObject(crypto), S_OK);
    const com::Bstr plain(L"text"), key(L"pass phrase");
    com::Bstr encrypted;
    // A first call commits the stack pages that encrypting needs (its own salt gives
    // another key check); the range to look at is found before the call that counts, so
    // that nothing but the copy runs on the stack between that call and the copy.
    ASSERT_EQ(crypto->Encrypt(plain.Get(), key.Get(), encrypted.Put()), S_OK);
    std::vector<char> stack(256 * 1024);
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    const char* from = std::max(ReadableDownFrom(here), here - stack.size());
    ASSERT_EQ(crypto->Encrypt(plain.Get(), key.Get(), encrypted.Put()), S_OK);
    // What the call left below this frame, taken before anything else runs there.
    std::memcpy(stack.data(), from, here - from);
    stack.resize(here - from);

    // The salt is the first 8 bytes of the text: its first 12 Base64 characters hold 9.
    ASSERT_GE(encrypted.View().size(), 12u);
    unsigned char salt[9];
    for (int group = 0; group < 3; ++group) {
        unsigned bits = 0;
        for (int i = 0; i < 4; ++i) bits = bits << 6 | Base64Value(static_cast<char>(encrypted.View()[group * 4 + i]));
        salt[group * 3] = static_cast<unsigned char>(bits >> 16);
        salt[group * 3 + 1] = static_cast<unsigned char>(bits >> 8);
        salt[group * 3 + 2] = static_cast<unsigned char>(bits);
    }
    // The key check as the system's own SHA-1 computes it.
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    ASSERT_TRUE(CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    ASSERT_TRUE(CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash));
    const char phrase[] = "pass phrase";
    CryptHashData(hash, reinterpret_cast<const BYTE*>(phrase), sizeof phrase - 1, 0);
    CryptHashData(hash, salt, 8, 0);
    BYTE keyCheck[20];
    DWORD size = sizeof keyCheck;
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, keyCheck, &size, 0));
    CryptDestroyHash(hash);
    CryptReleaseContext(provider, 0);

    // The salt is public and left where the call drew it, beside the key check: finding it
    // shows that the copy reaches the encryption's own frame.
    const auto* salted = reinterpret_cast<const char*>(salt);
    EXPECT_NE(std::search(stack.begin(), stack.end(), salted, salted + 8), stack.end())
        << "the copy of the stack misses the encryption's frame";
    const auto* bytes = reinterpret_cast<const char*>(keyCheck);
    EXPECT_EQ(std::search(stack.begin(), stack.end(), bytes, bytes + sizeof keyCheck), stack.end())
        << "the key check is left on the stack";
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

// The CryptoAPI calls of Initialize's key pair step, failing as a test case chooses: the
// key lookup with the chosen last error, or (when the failure is the generation's) with
// "no such key", so that the generation runs and fails with it.
DWORD chosenError = 0;
bool generationFails = false;

BOOL WINAPI FailingGetUserKey(HCRYPTPROV, DWORD, HCRYPTKEY* key) {
    *key = 0;
    SetLastError(generationFails ? static_cast<DWORD>(NTE_NO_KEY) : chosenError);
    return FALSE;
}

BOOL WINAPI FailingGenKey(HCRYPTPROV, ALG_ID, DWORD, HCRYPTKEY* key) {
    *key = 0;
    SetLastError(chosenError);
    return FALSE;
}

// A failed key pair step of Initialize answers the thread's last error as the HRESULT
// and in the text: a Win32 code as its HRESULT, an HRESULT as it is, and no error at all
// still as a failure; the object stays uninitialised.
TEST_F(Ciphers, InitializeAnswersTheLastErrorOfAFailedKeyPairStep) {
    const struct {
        bool generation;
        DWORD error;
        HRESULT expected;
        const wchar_t* text;
    } cases[] = {
        {false, 0, E_FAIL, L"Error 00000000 during CryptGetUserKey!"},
        {false, ERROR_ACCESS_DENIED, static_cast<HRESULT>(0x80070005), L"Error 00000005 during CryptGetUserKey!"},
        {false, static_cast<DWORD>(NTE_BAD_KEYSET), NTE_BAD_KEYSET, L"Error 80090016 during CryptGetUserKey!"},
        {true, 0, E_FAIL, L"Error 00000000 during CryptGenKey!"},
        {true, ERROR_ACCESS_DENIED, static_cast<HRESULT>(0x80070005), L"Error 00000005 during CryptGenKey!"},
        {true, static_cast<DWORD>(NTE_BAD_ALGID), NTE_BAD_ALGID, L"Error 80090008 during CryptGenKey!"},
    };
    const testing_support::RoutedImport getUserKey("advapi32.dll", "CryptGetUserKey",
                                                    reinterpret_cast<void*>(&FailingGetUserKey));
    const testing_support::RoutedImport genKey("advapi32.dll", "CryptGenKey", reinterpret_cast<void*>(&FailingGenKey));
    ASSERT_TRUE(getUserKey.Routed() && genKey.Routed());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.generation ? "CryptGenKey " : "CryptGetUserKey ") << c.error);
        chosenError = c.error;
        generationFails = c.generation;
        com::ComPtr<kestrine::MSCrypto> crypto;
        ASSERT_EQ(com::CreateObject(crypto), S_OK);
        EXPECT_EQ(crypto->Initialize(ckUser, caStream), c.expected);
        com::ComPtr<IErrorInfo> info;
        ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
        com::Bstr text;
        info->GetDescription(text.Put());
        EXPECT_EQ(text.View(), c.text);
        // An initialised object would fail here too, through the routed CryptGenKey: the
        // text tells the two apart.
        BSTR key = nullptr;
        EXPECT_EQ(crypto->GenerateKey(&key), E_FAIL) << "not initialised";
        SysFreeString(key);
        EXPECT_EQ(testing_support::TakeErrorText(), L"Initialize has not been called!");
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
