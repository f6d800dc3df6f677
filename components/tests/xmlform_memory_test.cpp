// The memory that loading a Dictionary's XML form takes when an attribute default is
// filled in for many elements, through XML put as a C++ client calls it: the defaults'
// characters count against the bound of 10 times the document's length, so the load
// fails before the values it took grow past that bound, instead of taking the default
// once per element.
#include "Dictionary.h"
#include "Kestrine.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/Variant.h>

#include <ProcessMemory.h>
#include <gtest/gtest.h>

#include <string>

using testing_support::ProcessMemory;
using testing_support::Repeated;

namespace {

constexpr size_t kDefaultLength = 20000;
constexpr int kElements = 2000;
// The values may take 10 times the document's characters; allowed is four times that
// in bytes (2 a character), for the copies a value passes through while it loads, and
// 8 MB for the parser's readers and buffers. Taking the default once per element would
// hold 2000 * 20000 characters, 80 MB.
constexpr size_t kAllowedMultiple = 4 * 10 * sizeof(wchar_t);
constexpr size_t kParserAllowance = 8u << 20;

class XmlFormMemory : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override { CoUninitialize(); }

    // Loads `text` into a new dictionary, after a small load has started the parser; the
    // growth of the peak working set over the working set before the load, in bytes.
    size_t PeakGrowth(const std::wstring& text, HRESULT expected, com::ComPtr<kestrine::Dictionary>& loaded) {
        com::ComPtr<kestrine::Dictionary> first;
        EXPECT_EQ(com::CreateObject(first), S_OK);
        EXPECT_EQ(first->put_XML(com::Variant::FromString(L"<r><a>1</a></r>")), S_OK);
        const com::Variant document = com::Variant::FromString(text);
        EXPECT_EQ(com::CreateObject(loaded), S_OK);
        const size_t before = ProcessMemory().WorkingSetSize;
        EXPECT_EQ(loaded->put_XML(document), expected);
        const size_t peak = ProcessMemory().PeakWorkingSetSize;
        return peak > before ? peak - before : 0;
    }

    void ExpectBounded(const std::wstring& document) {
        com::ComPtr<kestrine::Dictionary> loaded;
        const size_t growth = PeakGrowth(document, E_FAIL, loaded);
        EXPECT_LT(growth, kParserAllowance + kAllowedMultiple * document.size())
            << "document of " << document.size() << " characters";
        LONG count = -1;
        loaded->get_Count(&count);
        EXPECT_EQ(count, 0);
    }
};

const std::wstring kElementsText = L"<r>" + Repeated(L"<e><x/></e>", kElements) + L"</r>";

TEST_F(XmlFormMemory, ALongDefaultOnManyElementsFailsWithinTheBound) {
    ExpectBounded(L"<!DOCTYPE r [<!ATTLIST e d CDATA \"" + std::wstring(kDefaultLength, L'x') + L"\">]>" +
                  kElementsText);
}

TEST_F(XmlFormMemory, ADefaultOfOneEntityReferenceOnManyElementsFailsWithinTheBound) {
    ExpectBounded(L"<!DOCTYPE r [<!ENTITY v \"" + std::wstring(kDefaultLength, L'x') +
                  L"\"><!ATTLIST e d CDATA \"&v;\">]>" + kElementsText);
}

}  // namespace
