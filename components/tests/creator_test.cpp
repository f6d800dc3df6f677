// Creator as a C++ client calls it: an object without type information, null arguments,
// and an object whose type library (the program's resource TYPELIB 2) holds each kind of
// entry that the name searches treat apart.
#include "Creator.h"
#include "Kestrine.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/Variant.h>

#include <ErrorInfoText.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The interfaces of the test library (creator_test.idl).
constexpr IID kThing = {0x6F1C2A41, 0x8B7D, 0x4E21, {0x9C, 0x3A, 0x1D, 0x5E, 0x7F, 0x90, 0x2B, 0x11}};
constexpr IID kEvents = {0x6F1C2A42, 0x8B7D, 0x4E21, {0x9C, 0x3A, 0x1D, 0x5E, 0x7F, 0x90, 0x2B, 0x11}};
constexpr IID kPlain = {0x6F1C2A43, 0x8B7D, 0x4E21, {0x9C, 0x3A, 0x1D, 0x5E, 0x7F, 0x90, 0x2B, 0x11}};
constexpr CLSID kThingClass = {0x6F1C2A44, 0x8B7D, 0x4E21, {0x9C, 0x3A, 0x1D, 0x5E, 0x7F, 0x90, 0x2B, 0x11}};
const wchar_t kThingText[] = L"{6F1C2A41-8B7D-4E21-9C3A-1D5E7F902B11}";
const wchar_t kEventsText[] = L"{6F1C2A42-8B7D-4E21-9C3A-1D5E7F902B11}";
const wchar_t kPlainText[] = L"{6F1C2A43-8B7D-4E21-9C3A-1D5E7F902B11}";

// "<this program>\2": the test library as LoadTypeLibEx reads it.
std::wstring TestLibraryPath() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length) + L"\\2";
}

// Registers an interface name under HKCR\Interface\{iid} for the length of a test.
class RegisteredInterface {
public:
    RegisteredInterface(const wchar_t* iid, const wchar_t* name) : path_(std::wstring(L"Interface\\") + iid) {
        RegSetValueW(HKEY_CLASSES_ROOT, path_.c_str(), REG_SZ, name, 0);
    }
    ~RegisteredInterface() { RegDeleteTreeW(HKEY_CLASSES_ROOT, path_.c_str()); }

private:
    std::wstring path_;
};

// A dispatch object: without type information (Opaque), or with the test library's Thing
// class as its type information and every interface of the library (Typed).
class TestObject : public IDispatch {
public:
    explicit TestObject(bool typed) : typed_(typed) {
        com::ComPtr<ITypeLib> library;
        if (typed && SUCCEEDED(LoadTypeLibEx(TestLibraryPath().c_str(), REGKIND_NONE, library.Put())))
            library->GetTypeInfoOfGuid(kThingClass, info_.Put());
    }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        const bool own = IsEqualIID(iid, kThing) || IsEqualIID(iid, kEvents) || IsEqualIID(iid, kPlain);
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch) && !(typed_ && own))
            return E_NOINTERFACE;
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override { return --references_; }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        *count = typed_ ? 1 : 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        *info = info_.Get();
        if (!*info) return typed_ ? E_FAIL : E_NOTIMPL;
        (*info)->AddRef();
        return S_OK;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    bool HasTypeInfo() const { return static_cast<bool>(info_); }
    ULONG references_ = 1;

private:
    bool typed_;
    com::ComPtr<ITypeInfo> info_;
};

struct Opaque : TestObject {
    Opaque() : TestObject(false) {}
};
struct Typed : TestObject {
    Typed() : TestObject(true) {}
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

TEST_F(CreatorObject, LoadInterfacesNamesCoclassInterfacesByRegistrationAndDispinterfacesByTheirOwnName) {
    const RegisteredInterface thing(kThingText, L"IThingRegistered");
    const RegisteredInterface events(kEventsText, L"DEventsRegistered");
    ASSERT_EQ(creator_->LoadInterfaces(com::Bstr(TestLibraryPath()).Get()), S_OK);
    com::ComPtr<IDictionary> names;
    ASSERT_EQ(creator_->get_InterfaceNames(names.Put()), S_OK);
    const struct {
        const wchar_t* name;
        const wchar_t* iid;  // null: not listed
    } cases[] = {
        {L"IThingRegistered", kThingText},  // through the coclass, under its registered name
        {L"DEvents", kEventsText},           // a dispinterface under its own name, unchecked
        {L"IThing", nullptr},                // a plain interface by itself adds nothing
        {L"DEventsRegistered", nullptr},
        {L"IPlain", nullptr},                // implemented, but not registered
        {L"Thing", nullptr},
    };
    LONG count = 0;
    ASSERT_EQ(names->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    for (const auto& c : cases) {
        com::Variant item;
        names->get_Item(com::Bstr(c.name).Get(), &item);
        com::Variant text;
        text.ChangeToString(item);
        const std::wstring found = item.vt == VT_EMPTY ? L"" : std::wstring(com::View(text.bstrVal));
        EXPECT_TRUE(found == (c.iid ? c.iid : L"")) << std::string(c.name, c.name + wcslen(c.name));
    }
}

TEST_F(CreatorObject, TheTypeLibrarySearchFindsCoclassInterfacesAndDispinterfacesByRegisteredName) {
    const RegisteredInterface thing(kThingText, L"IThingRegistered");
    const RegisteredInterface events(kEventsText, L"DEventsRegistered");
    Typed object;
    ASSERT_TRUE(object.HasTypeInfo());
    const struct {
        const wchar_t* name;
        HRESULT result;
    } cases[] = {
        {L"IThingRegistered", S_OK},        // an interface of the coclass
        {L"DEventsRegistered", S_OK},       // a dispinterface of the library
        {L"IThing", E_NOINTERFACE},         // the search compares registered names only
        {L"DEvents", E_NOINTERFACE},
        {L"ithingregistered", E_NOINTERFACE},  // exactly
    };
    for (const auto& c : cases) {
        IDispatch* result = nullptr;
        EXPECT_EQ(creator_->QueryInterface(&object, com::Bstr(c.name).Get(), &result), c.result)
            << std::string(c.name, c.name + wcslen(c.name));
        EXPECT_EQ(result, c.result == S_OK ? static_cast<IDispatch*>(&object) : nullptr);
        if (result) result->Release();
    }
    EXPECT_EQ(object.references_, 1u);
}

// A registered name with a character that code page 1252 lacks (an A with a macron) is
// read as the registry holds it: not taken for the name it looks like ("IAcme"), and
// listed under its own.
TEST_F(CreatorObject, ARegisteredNameIsReadAsTheRegistryHoldsIt) {
    const RegisteredInterface thing(kThingText, L"I\u0100cme");
    Typed object;
    ASSERT_TRUE(object.HasTypeInfo());
    IDispatch* result = nullptr;
    EXPECT_EQ(creator_->QueryInterface(&object, com::Bstr(L"IAcme").Get(), &result), E_NOINTERFACE);
    EXPECT_EQ(result, nullptr);
    ASSERT_EQ(creator_->LoadInterfaces(com::Bstr(TestLibraryPath()).Get()), S_OK);
    com::ComPtr<IDictionary> names;
    ASSERT_EQ(creator_->get_InterfaceNames(names.Put()), S_OK);
    com::Variant listed, lookAlike;
    names->get_Item(com::Bstr(L"I\u0100cme").Get(), &listed);
    names->get_Item(com::Bstr(L"IAcme").Get(), &lookAlike);
    ASSERT_EQ(listed.vt, VT_BSTR);
    EXPECT_EQ(com::View(listed.bstrVal), kThingText);
    EXPECT_EQ(lookAlike.vt, VT_EMPTY);
}

TEST_F(CreatorObject, AnInterfaceThatIsNotDispatchBasedIsRefused) {
    Typed object;
    IDispatch* result = nullptr;
    EXPECT_EQ(creator_->QueryInterface(&object, com::Bstr(kPlainText).Get(), &result), E_NOINTERFACE);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(testing_support::TakeErrorText(),
              L"The specified interface is not dispatch-based, so a script cannot call it!");
    EXPECT_EQ(object.references_, 1u) << "the refused interface is released";
    // The dispatch-based ones of the same object are handed out.
    for (const wchar_t* iid : {kThingText, kEventsText}) {
        EXPECT_EQ(creator_->QueryInterface(&object, com::Bstr(iid).Get(), &result), S_OK);
        if (result) result->Release();
    }
}

}  // namespace
