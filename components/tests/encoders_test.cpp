// Base64Encode, QPEncode, Crypto and MSCrypto called directly, as a C++ client calls
// them, for what a script cannot show: null strings against empty ones, null result
// pointers, zero bytes in byte strings, and the enumerations of the type library.
#include "Base64Codec.h"
#include "Base64Encode.h"
#include "Crypto.h"
#include "Kestrine.h"
#include "MSCrypto.h"
#include "QPEncode.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/TypeLibrary.h>

#include <gtest/gtest.h>

#include <string>


namespace {

class Encoders : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override { CoUninitialize(); }
};

// Every member that turns one string into another, behind one call shape.
template <class Class, class Interface>
struct TextMember {
    const char* name;
    HRESULT (STDMETHODCALLTYPE Interface::*member)(BSTR, BSTR*);
};

template <class Class, class Interface, size_t N>
void CheckNullAndEmpty(const TextMember<Class, Interface> (&members)[N]) {
    com::ComPtr<Class> object;
    ASSERT_EQ(com::CreateObject(object), S_OK);
    Interface* self = object.Get();
    for (const auto& m : members) {
        SCOPED_TRACE(m.name);
        BSTR result = reinterpret_cast<BSTR>(1);
        EXPECT_EQ((self->*m.member)(nullptr, &result), S_OK);
        EXPECT_EQ(result, nullptr) << "a null input gives a null result";
        com::Bstr empty(L"");
        EXPECT_EQ((self->*m.member)(empty.Get(), &result), S_OK);
        ASSERT_NE(result, nullptr) << "an empty input gives an empty string";
        EXPECT_EQ(SysStringLen(result), 0u);
        SysFreeString(result);
        EXPECT_EQ((self->*m.member)(empty.Get(), nullptr), E_POINTER);
    }
}

TEST_F(Encoders, NullInputsGiveNullResultsAndEmptyOnesEmptyStrings) {
    const TextMember<kestrine::Base64Encode, IBase64Encode> base64[] = {{"Base64 Encode", &IBase64Encode::Encode},
                                                              {"Base64 Decode", &IBase64Encode::Decode}};
    CheckNullAndEmpty(base64);
    const TextMember<kestrine::QPEncode, IQPEncode> qp[] = {{"QP Encode", &IQPEncode::Encode}, {"QP Decode", &IQPEncode::Decode}};
    CheckNullAndEmpty(qp);
    const TextMember<kestrine::MSCrypto, IMSCrypto> ms[] = {{"MSCrypto Encode", &IMSCrypto::Encode},
                                                  {"MSCrypto Decode", &IMSCrypto::Decode}};
    CheckNullAndEmpty(ms);
}

TEST_F(Encoders, ZeroBytesPassThroughBase64) {
    com::ComPtr<kestrine::Base64Encode> codec;
    ASSERT_EQ(com::CreateObject(codec), S_OK);
    const wchar_t plain[] = {L'a', 0, L'b', 0};
    com::Bstr input(std::wstring_view(plain, 4));
    com::Bstr encoded, decoded;
    ASSERT_EQ(codec->Encode(input.Get(), encoded.Put()), S_OK);
    EXPECT_EQ(encoded.View(), L"YQBiAA==");
    ASSERT_EQ(codec->Decode(encoded.Get(), decoded.Put()), S_OK);
    EXPECT_EQ(decoded.View(), std::wstring_view(plain, 4));
}

TEST_F(Encoders, TheStreamingCodecGivesTheSameTextInPieces) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 31);
    kestrine::Base64Codec codec;
    std::string pieces;
    for (size_t at = 0, step = 1; at < bytes.size(); at += step, step = step % 7 + 1)
        codec.Encode(std::string_view(bytes).substr(at, step), pieces);
    codec.FinishEncoding(pieces);
    EXPECT_EQ(pieces, kestrine::EncodeBase64(bytes));
    EXPECT_EQ(kestrine::DecodeBase64(pieces), bytes);
}

TEST_F(Encoders, CryptoTreatsNullAsEmpty) {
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

TEST_F(Encoders, MSCryptoChecksTheResultPointerFirst) {
    com::ComPtr<kestrine::MSCrypto> crypto;
    ASSERT_EQ(com::CreateObject(crypto), S_OK);
    com::Bstr text(L"text");
    EXPECT_EQ(crypto->Encrypt(text.Get(), nullptr, nullptr), E_POINTER);
    EXPECT_EQ(crypto->GenerateKey(nullptr), E_POINTER);
    VARIANT_BOOL done = VARIANT_TRUE;
    EXPECT_EQ(crypto->EncryptFile(text.Get(), text.Get(), nullptr, &done), E_FAIL) << "not initialised";
    EXPECT_EQ(done, VARIANT_FALSE);
    // A null text is a null result once initialised; the object is Apartment-threaded,
    // without the free-threaded marshaler.
    ASSERT_EQ(crypto->Initialize(ckUser, caStream), S_OK);
    BSTR result = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(crypto->Encrypt(nullptr, nullptr, &result), S_OK);
    EXPECT_EQ(result, nullptr);
    com::ComPtr<IUnknown> marshal;
    EXPECT_EQ(crypto->QueryInterface(IID_IMarshal, marshal.PutVoid()), E_NOINTERFACE);
}

TEST_F(Encoders, MSCryptoKeepsZeroBytesOfCipherText) {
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

TEST_F(Encoders, TheTypeLibraryNamesTheCipherEnumerationAndItsAlias) {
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

}  // namespace
