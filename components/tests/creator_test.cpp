// Creator as a C++ client calls it: an object without type information, null arguments.
#include "Creator.h"
#include "Kestrine.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>

#include <gtest/gtest.h>

namespace {

// A dispatch object that offers no type information.
class Opaque final : public IDispatch {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch)) return E_NOINTERFACE;
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override { return --references_; }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    ULONG references_ = 1;
};

class CreatorObject : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        ASSERT_EQ(com::CreateObject(creator_), S_OK);
    }
    void TearDown() override {
        creator_.Reset();
        CoUninitialize();
    }
    com::ComPtr<kestrine::Creator> creator_;
};

TEST_F(CreatorObject, WithoutTypeInformationEveryNameIsIDispatch) {
    Opaque object;
    for (const wchar_t* name : {L"IAnything", L"IDictionary", L"x"}) {
        IDispatch* result = nullptr;
        EXPECT_EQ(creator_->QueryInterface(&object, com::Bstr(name).Get(), &result), S_OK);
        EXPECT_EQ(result, static_cast<IDispatch*>(&object));
        if (result) result->Release();
    }
    EXPECT_EQ(object.references_, 1u);
}

TEST_F(CreatorObject, ANullNameGivesTheObjectItselfAndNullResultsAreRefused) {
    Opaque object;
    IDispatch* result = nullptr;
    EXPECT_EQ(creator_->QueryInterface(&object, nullptr, &result), S_OK);
    EXPECT_EQ(result, static_cast<IDispatch*>(&object));
    result->Release();
    EXPECT_EQ(creator_->QueryInterface(nullptr, nullptr, &result), S_OK);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(creator_->QueryInterface(&object, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(creator_->CreateObject(nullptr, nullptr, &result), E_FAIL);
    EXPECT_EQ(creator_->CreateObject(com::Bstr(L"x").Get(), nullptr, nullptr), E_POINTER);
}

}  // namespace
