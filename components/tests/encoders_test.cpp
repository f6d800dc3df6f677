// Base64Encode, QPEncode and MSCrypto's Encode and Decode called directly, as a C++
// client calls them, for what a script cannot show: null strings against empty ones,
// null result pointers and zero bytes in byte strings.
#include "Base64Codec.h"
#include "Base64Encode.h"
#include "Kestrine.h"
#include "MSCrypto.h"
#include "QPEncode.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>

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

// One object serves the whole table and N is deduced from the array, so a further member needs
// only a further row. A failed ASSERT leaves this helper alone, not the calling test, which goes
// on to its next table.
template <class Class, class Interface, size_t N>
void CheckNullAndEmpty(const TextMember<Class, Interface> (&members)[N]) {
    com::ComPtr<Class> object;
    ASSERT_EQ(com::CreateObject(object), S_OK);
    Interface* self = object.Get();
    for (const auto& m : members) {
        SCOPED_TRACE(m.name);
        // A non-null start value gives the check below its meaning: only a member that writes its
        // result can turn this into null.
        BSTR result = reinterpret_cast<BSTR>(1);
        EXPECT_EQ((self->*m.member)(nullptr, &result), S_OK);
        EXPECT_EQ(result, nullptr) << "a null input gives a null result";
        com::Bstr empty(L"");
        EXPECT_EQ((self->*m.member)(empty.Get(), &result), S_OK);
        ASSERT_NE(result, nullptr) << "an empty input gives an empty string";
        // SysStringLen answers 0 for null as well, so the length alone could not tell an empty
        // string from none; the ASSERT_NE above does that.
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
    // The four characters count as one byte each: 61 00 62 gives YQBi and the last 00 gives AA==.
    // Stopping at the first zero would give YQ==.
    EXPECT_EQ(encoded.View(), L"YQBiAA==");
    ASSERT_EQ(codec->Decode(encoded.Get(), decoded.Put()), S_OK);
    EXPECT_EQ(decoded.View(), std::wstring_view(plain, 4));
}

TEST_F(Encoders, TheStreamingCodecGivesTheSameTextInPieces) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 31);
    kestrine::Base64Codec codec;
    std::string pieces;
    // Steps of 1 to 7 bytes cut the input at changing places within its three-byte groups, so the
    // codec has to carry bytes over between calls. substr shortens the final piece: 5 bytes are
    // left where the step is 6.
    for (size_t at = 0, step = 1; at < bytes.size(); at += step, step = step % 7 + 1)
        codec.Encode(std::string_view(bytes).substr(at, step), pieces);
    // 1000 bytes are 333 groups of three and one byte over, whose padding can be written only once
    // the end is known.
    codec.FinishEncoding(pieces);
    EXPECT_EQ(pieces, kestrine::EncodeBase64(bytes));
    EXPECT_EQ(kestrine::DecodeBase64(pieces), bytes);
}

}  // namespace
