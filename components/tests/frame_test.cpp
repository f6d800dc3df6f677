// The built Kestrine.dll through its exports, as COM loads it: class objects, the lock
// count, aggregation, the interfaces every object answers, error info and IDispatch.
#include "Kestrine.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/Variant.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFunction = HRESULT(STDAPICALLTYPE*)();

// Class ids of components that this DLL does not serve. They are well formed, so a refusal has to
// come from the lookup itself.
const CLSID kScriptingDictionary = {0xEE09B103, 0x97E0, 0x11CF, {0x97, 0x8F, 0x00, 0xA0, 0x24, 0x63, 0xE0, 0x6F}};
const CLSID kKxCommSerial = {0xE93CAC3B, 0xF830, 0x11D3, {0x99, 0x54, 0x00, 0x50, 0x04, 0x08, 0x25, 0xE0}};

// One row for each class. The tests tell rows apart by comparing the iid pointers, not the GUIDs,
// so a row must point at an interface id that no other row uses.
struct ClassUnderTest {
    const char* name;
    const CLSID* clsid;
    const IID* iid;
    // Decides what the object must answer to a query for IMarshal: S_OK if true, E_NOINTERFACE if
    // false. Rows that leave it out expect a marshaler.
    bool freeThreaded = true;  // aggregates the free-threaded marshaler
};
// A class added here goes through the aggregation, interface and error info tests with no further
// code. Its interface must be its own, because each object is also asked for the interfaces of the
// other rows and has to refuse them.
const ClassUnderTest kClasses[] = {
    {"Dictionary", &CLSID_Dictionary, &IID_IDictionary},
    {"List", &CLSID_List, &IID_IList},
    {"Formatter", &CLSID_Formatter, &IID_IFormatter},
    {"Database", &CLSID_Database, &IID_IDatabase, false},
    {"WebUI", &CLSID_WebUI, &IID_IWebUI, false},
    {"WebForm", &CLSID_WebForm, &IID_IWebForm, false},
    {"Trace", &CLSID_Trace, &IID_ITrace},
    // Encoders, encryption, memory-mapped files and the stopwatch.
    {"Crypto", &CLSID_Crypto, &IID_ICrypto},
    {"Base64Encode", &CLSID_Base64Encode, &IID_IBase64Encode},
    {"QPEncode", &CLSID_QPEncode, &IID_IQPEncode},
    {"MSCrypto", &CLSID_MSCrypto, &IID_IMSCrypto, false},
    {"MemFile", &CLSID_MemFile, &IID_IMemFile},
    {"Stopwatch", &CLSID_Stopwatch, &IID_IStopwatch},
    // System classes
    {"Registry", &CLSID_Registry, &IID_IRegistry, false},
    {"EventLog", &CLSID_EventLog, &IID_IEventLog},
    {"Creator", &CLSID_Creator, &IID_ICreator},
    {"NTUser", &CLSID_NTUser, &IID_INTUser, false},
    {"NTGroup", &CLSID_NTGroup, &IID_INTGroup, false},
    // end of system classes
    {"SMTPMailer", &CLSID_SMTPMailer, &IID_ISMTPMailer},
    {"URLCapture", &CLSID_URLCapture, &IID_IURLCapture, false},
    {"Scripter", &CLSID_Scripter, &IID_IScripter},
};

// Gives the path to load. KESTRINE_DLL=/build/Kestrine.dll becomes Z:\build\Kestrine.dll; a path
// that does not start with a slash passes unchanged. With the variable unset, the bare file name
// leaves the search to the loader.
std::string DllPath() {
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    const char* path = std::getenv("KESTRINE_DLL");
    std::string windows = path ? path : "Kestrine.dll";
    if (!windows.empty() && windows[0] == '/') {  // a Linux path from the build: drive Z:
        for (char& c : windows)
            if (c == '/') c = '\\';
        windows = "Z:" + windows;
    }
    return windows;
}

// Holds the loaded module and its two exports for the whole suite, while COM is entered and left
// around each test. Factory and Create are the tests' way to class objects and objects.
class Frame : public ::testing::Test {
protected:
    // gtest runs this once before the suite's first test. The unload test calls it again by hand,
    // so it has to set the module and both function pointers anew each time.
    static void SetUpTestSuite() {
        module_ = LoadLibraryA(DllPath().c_str());
        ASSERT_NE(module_, nullptr) << DllPath();
        // The exports are looked up by name at run time. With an import library the DLL would stay
        // loaded for the life of the process, and the unload test could not free it.
        getClassObject_ = reinterpret_cast<GetClassObjectFunction>(reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
        canUnloadNow_ = reinterpret_cast<CanUnloadNowFunction>(reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")));
        ASSERT_NE(getClassObject_, nullptr);
        ASSERT_NE(canUnloadNow_, nullptr);
    }
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // The DLL must start each test with nothing alive, or the lock count checks would measure
        // leftovers. A reference leaked by one test shows up here in the next one, whose body
        // gtest then skips.
        ASSERT_EQ(canUnloadNow_(), S_OK) << "an earlier test left something alive";
    }
    // Runs after the test body's local pointers have been released, so no object is let go after
    // COM has been left. Tests that change apartment leave and enter once each, which keeps this
    // call balanced.
    void TearDown() override { CoUninitialize(); }

    // Uses EXPECT because ASSERT needs a function that returns void; a failure is recorded and the
    // function still returns.
    static com::ComPtr<IClassFactory> Factory(REFCLSID clsid) {
        com::ComPtr<IClassFactory> factory;
        EXPECT_EQ(getClassObject_(clsid, IID_IClassFactory, factory.PutVoid()), S_OK);
        return factory;
    }
    // Takes the interface id from T, so that the pointer written always fits the pointer type. The
    // temporary class object is released at the end of the CreateInstance statement, which leaves
    // the new object as the one thing the caller holds.
    template <class T>
    static com::ComPtr<T> Create(REFCLSID clsid) {
        com::ComPtr<T> object;
        EXPECT_EQ(Factory(clsid)->CreateInstance(nullptr, __uuidof(T), object.PutVoid()), S_OK);
        return object;
    }

    // Static because the suite shares one load of the DLL; the unload test replaces all three
    // values.
    static HMODULE module_;
    static GetClassObjectFunction getClassObject_;
    static CanUnloadNowFunction canUnloadNow_;
};

HMODULE Frame::module_ = nullptr;
GetClassObjectFunction Frame::getClassObject_ = nullptr;
CanUnloadNowFunction Frame::canUnloadNow_ = nullptr;

TEST_F(Frame, OtherClassesAreNotAvailable) {
    // The third id is an interface's, not a class's: knowing a GUID in another role must not make
    // it a class.
    for (const CLSID* clsid : {&kScriptingDictionary, &kKxCommSerial, &IID_IDictionary}) {
        // Starts as a non-null dummy, so that finding null afterwards proves the call cleared it
        // on failure.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(getClassObject_(*clsid, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(getClassObject_(CLSID_Dictionary, IID_IClassFactory, nullptr), E_POINTER);
    void* out = reinterpret_cast<void*>(1);
    // The class is known here, but its class object is not the dictionary itself, so the error is
    // about the interface and not the class.
    EXPECT_EQ(getClassObject_(CLSID_Dictionary, IID_IDictionary, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

// Each step takes the next reference before it drops the last one, so at each check a single
// holder is left to account for S_FALSE.
TEST_F(Frame, TheLockCountFollowsObjectsClassObjectsAndServerLocks) {
    com::ComPtr<IClassFactory> factory = Factory(CLSID_List);
    EXPECT_EQ(canUnloadNow_(), S_FALSE) << "a client holds a class object";
    com::ComPtr<IList> list;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IList, list.PutVoid()), S_OK);
    factory.Reset();
    EXPECT_EQ(canUnloadNow_(), S_FALSE) << "an object is alive";
    com::ComPtr<IUnknown> enumerator;
    ASSERT_EQ(list->get__NewEnum(enumerator.Put()), S_OK);
    list.Reset();
    EXPECT_EQ(canUnloadNow_(), S_FALSE) << "an enumerator is alive";
    enumerator.Reset();
    EXPECT_EQ(canUnloadNow_(), S_OK);

    factory = Factory(CLSID_Dictionary);
    // The lock has to outlast the class object it was set through, and a class object fetched
    // later must be able to undo it. This shows that the count belongs to the server and not to a
    // client's pointer.
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    factory.Reset();
    EXPECT_EQ(canUnloadNow_(), S_FALSE) << "the server is locked";
    Factory(CLSID_Dictionary)->LockServer(FALSE);
    EXPECT_EQ(canUnloadNow_(), S_OK);

    // A dictionary's own lists count as objects, and go with it.
    com::ComPtr<IDictionary> dictionary = Create<IDictionary>(CLSID_Dictionary);
    com::ComPtr<IList> keys;
    ASSERT_EQ(dictionary->get_Keys(keys.Put()), S_OK);
    // The client's reference to the keys must keep the DLL loaded although the dictionary they
    // came from has been released.
    dictionary.Reset();
    EXPECT_EQ(canUnloadNow_(), S_FALSE) << "a client still holds the keys";
    keys.Reset();
    EXPECT_EQ(canUnloadNow_(), S_OK);
}

TEST_F(Frame, ClassObjectsAreCreatedOnceAndCached) {
    // Both pointers are held at the same time. Otherwise equal addresses could just mean that a
    // freed object's memory was used again.
    com::ComPtr<IClassFactory> first = Factory(CLSID_Trace);
    com::ComPtr<IClassFactory> second = Factory(CLSID_Trace);
    EXPECT_EQ(first.Get(), second.Get());
    com::ComPtr<IUnknown> unknown;
    ASSERT_EQ(getClassObject_(CLSID_Trace, IID_IUnknown, unknown.PutVoid()), S_OK);
    EXPECT_EQ(unknown.Get(), static_cast<IUnknown*>(first.Get()));
}

// An outer object for aggregation that counts its references.
class Outer final : public IUnknown {
public:
    // Answers IUnknown itself, which makes the outer the identity of the pair, and passes other
    // ids to the inner object. The reference for those is counted by the inner object's
    // interfaces, which forward it back to this AddRef.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        return inner_ ? inner_->QueryInterface(iid, out) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    // Does not delete at zero, because the outer lives on the test's stack; the count is there to
    // be read.
    STDMETHODIMP_(ULONG) Release() override { return --references_; }

    // The inner object's own IUnknown, whose references are not forwarded to the outer. Releasing
    // it is what ends the inner object.
    com::ComPtr<IUnknown> inner_;
    // Starts at 1 for the test's own hold on the outer.
    ULONG references_ = 1;
};

TEST_F(Frame, AggregationAcceptsOnlyIUnknown) {
    for (const ClassUnderTest& c : kClasses) {
        SCOPED_TRACE(c.name);
        com::ComPtr<IClassFactory> factory = Factory(*c.clsid);
        Outer outer;
        void* out = reinterpret_cast<void*>(1);
        // An outer has to receive the inner object's private IUnknown to control its lifetime, so
        // COM lets it ask for nothing else at creation. Even the class's own interface is refused.
        EXPECT_EQ(factory->CreateInstance(&outer, *c.iid, &out), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(factory->CreateInstance(&outer, IID_IDispatch, &out), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(factory->CreateInstance(nullptr, *c.iid, nullptr), E_POINTER);

        // A reference from inner to outer would form a cycle in which neither could reach zero, so
        // the count has to stay at 1.
        ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, outer.inner_.PutVoid()), S_OK);
        EXPECT_EQ(outer.references_, 1u) << "the inner object does not hold its outer";
        com::ComPtr<IDispatch> dispatch;
        // The count goes from 1 to 2 here. A pointer to the class interface may be kept as
        // IDispatch because these interfaces are dual and so begin with IDispatch's methods.
        ASSERT_EQ(outer.QueryInterface(*c.iid, dispatch.PutVoid()), S_OK);
        EXPECT_EQ(outer.references_, 2u) << "the inner object's interfaces count on the outer";
        com::ComPtr<IUnknown> identity;
        // Asked through an inner interface, IUnknown must lead back to the outer, or a client
        // could see two identities for one object.
        ASSERT_EQ(dispatch->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
        EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(&outer)) << "identity is the outer's";
        identity.Reset();
        com::ComPtr<ISupportErrorInfo> support;
        EXPECT_EQ(outer.QueryInterface(IID_ISupportErrorInfo, support.PutVoid()), S_OK);
        support.Reset();
        // Interfaces of the inner object count on the outer and do not keep the inner alive, so
        // they have to be released before inner_ is.
        dispatch.Reset();
        EXPECT_EQ(outer.references_, 1u);
        // With the class object gone, the aggregated object alone must hold the DLL, and releasing
        // inner_ must then let it go.
        factory.Reset();
        EXPECT_EQ(canUnloadNow_(), S_FALSE);
        outer.inner_.Reset();
        EXPECT_EQ(canUnloadNow_(), S_OK);
    }
}

TEST_F(Frame, EveryObjectAnswersItsInterfaceDispatchErrorSupportAndTheMarshaler) {
    for (const ClassUnderTest& c : kClasses) {
        SCOPED_TRACE(c.name);
        com::ComPtr<IUnknown> object;
        ASSERT_EQ(Factory(*c.clsid)->CreateInstance(nullptr, IID_IUnknown, object.PutVoid()), S_OK);
        // Both are kept as plain IUnknown pointers so that their raw addresses can be compared;
        // they are not necessarily the object's identity pointer.
        com::ComPtr<IUnknown> own;
        com::ComPtr<IUnknown> dispatch;
        ASSERT_EQ(object->QueryInterface(*c.iid, own.PutVoid()), S_OK);
        ASSERT_EQ(object->QueryInterface(IID_IDispatch, dispatch.PutVoid()), S_OK);
        EXPECT_EQ(own.Get(), dispatch.Get()) << "IDispatch is the dual interface itself";
        com::ComPtr<IUnknown> other;
        EXPECT_EQ(object->QueryInterface(IID_ISupportErrorInfo, other.PutVoid()), S_OK);
        EXPECT_EQ(object->QueryInterface(IID_IMarshal, other.PutVoid()), c.freeThreaded ? S_OK : E_NOINTERFACE);
        com::ComPtr<IUnknown> identity;
        ASSERT_EQ(own->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
        EXPECT_EQ(identity.Get(), object.Get());
        // Tries each class against the interfaces of the others: 21 rows make 420 refusals. This
        // catches an interface map that answers too much.
        for (const ClassUnderTest& d : kClasses) {
            if (d.iid != c.iid) {
                EXPECT_EQ(object->QueryInterface(*d.iid, other.PutVoid()), E_NOINTERFACE);
            }
        }
        EXPECT_EQ(object->QueryInterface(IID_IPersist, other.PutVoid()), E_NOINTERFACE);
    }
}

TEST_F(Frame, ErrorInfoIsSupportedForTheClassInterfaceOnly) {
    for (const ClassUnderTest& c : kClasses) {
        SCOPED_TRACE(c.name);
        com::ComPtr<IUnknown> object;
        ASSERT_EQ(Factory(*c.clsid)->CreateInstance(nullptr, IID_IUnknown, object.PutVoid()), S_OK);
        com::ComPtr<ISupportErrorInfo> support;
        ASSERT_EQ(object->QueryInterface(IID_ISupportErrorInfo, support.PutVoid()), S_OK);
        // An interface without error info is answered with S_FALSE, which is a success code, so
        // the exact value is compared.
        for (const ClassUnderTest& d : kClasses)
            EXPECT_EQ(support->InterfaceSupportsErrorInfo(*d.iid), d.iid == c.iid ? S_OK : S_FALSE);
        // Refused although IDispatch and the class interface share one pointer: the answer depends
        // on the id asked about.
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    }
}

TEST_F(Frame, ErrorInfoNamesTheVersionedProgIdAndTheInterface) {
    com::ComPtr<IDictionary> dictionary = Create<IDictionary>(CLSID_Dictionary);
    com::Bstr missing(L"missing");
    // The failing call leaves its error object on this thread, where GetErrorInfo picks it up.
    ASSERT_EQ(dictionary->Remove(missing.Get()), DISP_E_BADINDEX);
    com::ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
    com::Bstr text;
    info->GetSource(text.Put());
    EXPECT_EQ(text.View(), L"Kestrine.Dictionary.1");
    info->GetDescription(text.Put());
    EXPECT_EQ(text.View(), L"Key does not exist in the dictionary");
    GUID guid{};
    info->GetGUID(&guid);
    EXPECT_TRUE(IsEqualGUID(guid, IID_IDictionary));

    com::ComPtr<IList> keys;
    dictionary->get_Keys(keys.Put());
    com::Variant item = com::Variant::FromString(L"x");
    // A client may read the keys list but not add to it. The list reports this failure under its
    // own name and interface, not those of the dictionary it came from.
    ASSERT_EQ(keys->Add(item, nullptr), E_ACCESSDENIED);
    // GetErrorInfo also clears the thread's error object, so what is read here can only come from
    // the Add above.
    ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
    info->GetSource(text.Put());
    EXPECT_EQ(text.View(), L"Kestrine.List.1");
    info->GetGUID(&guid);
    EXPECT_TRUE(IsEqualGUID(guid, IID_IList));
}

TEST_F(Frame, DispatchGoesThroughTheTypeLibrary) {
    com::ComPtr<IDictionary> dictionary = Create<IDictionary>(CLSID_Dictionary);
    UINT count = 0;
    ASSERT_EQ(dictionary->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    com::ComPtr<ITypeInfo> info;
    ASSERT_EQ(dictionary->GetTypeInfo(0, 0, info.Put()), S_OK);
    com::Bstr name;
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(name.View(), L"IDictionary");
    // There is one type info, at index 0, so index 1 is already out of range.
    EXPECT_EQ(dictionary->GetTypeInfo(1, 0, info.Put()), DISP_E_BADINDEX);

    // Ids that compiled clients may have built in, so they must not move. The last entry repeats
    // AsString in lower case and expects the same 16, since names are matched without regard to
    // case.
    struct Member {
        const wchar_t* name;
        DISPID id;
    } members[] = {{L"Item", 0}, {L"Count", 1}, {L"Keys", 6}, {L"AsString", 16}, {L"Union", 19}, {L"asstring", 16}};
    for (const Member& m : members) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(m.name)};
        DISPID id = -99;
        ASSERT_EQ(dictionary->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
        EXPECT_EQ(id, m.id);
    }

    // AsString = "a=1;b=2" by dispatch, then Count and Item("b").
    com::Variant text = com::Variant::FromString(L"a=1;b=2");
    // A property put passes its new value as a named argument with this special id; the two ones
    // in DISPPARAMS are one argument, of which one is named.
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS put = {&text, &putId, 1, 1};
    ASSERT_EQ(dictionary->Invoke(16, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
    com::Variant result;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    ASSERT_EQ(dictionary->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 2);
    // The text was loaded with a lower-case b, so finding it by B shows that this lookup ignores
    // case.
    com::Variant key = com::Variant::FromString(L"B");
    DISPPARAMS byKey = {&key, nullptr, 1, 0};
    // Id 0 is the default member. Both flags are set together because a script's dictionary("B")
    // does not tell whether it means a property or a method.
    ASSERT_EQ(dictionary->Invoke(0, IID_NULL, 0, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &byKey, &result, nullptr,
                                 nullptr),
              S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(com::View(result.bstrVal), L"2");

    // Script engines read a property as a method call, and set a put-only object
    // property by reference.
    ASSERT_EQ(dictionary->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.lVal, 2);
    com::ComPtr<IDictionary> parent = Create<IDictionary>(CLSID_Dictionary);
    // A plain VARIANT, which releases nothing when it goes out of scope: it borrows the pointer
    // whose reference parent holds.
    VARIANT parentArgument;
    parentArgument.vt = VT_DISPATCH;
    parentArgument.pdispVal = parent.Get();
    DISPPARAMS putRef = {&parentArgument, &putId, 1, 1};
    ASSERT_EQ(dictionary->Invoke(18, IID_NULL, 0, DISPATCH_PROPERTYPUTREF, &putRef, nullptr, nullptr, nullptr), S_OK);
    com::ComPtr<IDispatch> parentNow;
    ASSERT_EQ(dictionary->get_Parent(parentNow.Put()), S_OK);
    EXPECT_EQ(parentNow.Get(), static_cast<IDispatch*>(parent.Get()));
    dictionary->put_Parent(nullptr);
    // Id 19 is Union. Methods may not be reached by a property read, although properties may be
    // read by a method call.
    EXPECT_EQ(dictionary->Invoke(19, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND) << "a method is not read as a property";

    // A failing member arrives as an exception with the error info's texts.
    com::Variant emptyKey = com::Variant::FromString(L"");
    com::Variant one = com::Variant::FromLong(1);
    // Dispatch arguments run from last to first, so this is Add with an empty key and the item 1.
    // The copies are bitwise, and the string still belongs to emptyKey.
    VARIANT addArguments[] = {one, emptyKey};  // reverse order
    DISPPARAMS add = {addArguments, nullptr, 2, 0};
    EXCEPINFO exception{};
    EXPECT_EQ(dictionary->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &add, nullptr, &exception, nullptr),
              DISP_E_EXCEPTION);
    // Invoke itself returns the general DISP_E_EXCEPTION; the member's own error code travels in
    // scode.
    EXPECT_EQ(exception.scode, DISP_E_PARAMNOTOPTIONAL);
    EXPECT_EQ(com::View(exception.bstrSource), L"Kestrine.Dictionary.1");
    EXPECT_EQ(com::View(exception.bstrDescription), L"Key cannot be null or an empty string");
    // The caller owns the strings of an EXCEPINFO. Any left unset is null from the initializer,
    // which SysFreeString accepts.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);

    // The interface id parameter of Invoke is reserved and must be IID_NULL; even the object's own
    // interface is refused.
    EXPECT_EQ(dictionary->Invoke(1, IID_IDictionary, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
}

TEST_F(Frame, UnloadsWhenAskedAndServesAgainWhenLoadedAgain) {
    // Warm every cache: class objects and the type library.
    com::ComPtr<IDictionary> dictionary = Create<IDictionary>(CLSID_Dictionary);
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"Count")};
    DISPID id = 0;
    // Looking up a name makes the DLL load its type library, so the unload below happens with that
    // cache filled.
    ASSERT_EQ(dictionary->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    // No pointer into the DLL may outlive FreeLibrary, since its code and vtables go with it. S_OK
    // afterwards also shows that filled caches do not count as objects.
    dictionary.Reset();
    ASSERT_EQ(canUnloadNow_(), S_OK);
    ASSERT_TRUE(FreeLibrary(module_));
    module_ = nullptr;
    // Fetches the exports again as well, because the old function pointers are void once the
    // module is freed.
    SetUpTestSuite();  // loads it again
    dictionary = Create<IDictionary>(CLSID_Dictionary);
    ASSERT_TRUE(dictionary);
    com::Variant result;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // Goes through Invoke so that the type library is needed again after the reload; a new
    // dictionary counts 0.
    ASSERT_EQ(dictionary->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.lVal, 0);
}

TEST_F(Frame, ObjectsCrossApartmentsAsDirectPointers) {
    // SetUp put this thread in the multithreaded apartment, and COM refuses to change the kind of
    // apartment until the thread has left it.
    CoUninitialize();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    com::ComPtr<IDictionary> dictionary = Create<IDictionary>(CLSID_Dictionary);
    com::ComPtr<IStream> stream;
    // The free-threaded marshaler writes the pointer itself for use within the process, where
    // standard marshaling would give the other apartment a proxy.
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IDictionary, dictionary.Get(), stream.Put()), S_OK);
    IDictionary* seen = nullptr;
    LONG count = -1;
    std::thread other([&]() {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        com::ComPtr<IDictionary> unmarshaled;
        // Detach hands over the stream's reference, because this call releases the stream itself.
        if (SUCCEEDED(CoGetInterfaceAndReleaseStream(stream.Detach(), IID_IDictionary, unmarshaled.PutVoid()))) {
            // Kept for comparing addresses after the join; it holds no reference of its own.
            seen = unmarshaled.Get();
            com::Variant value = com::Variant::FromLong(1);
            com::Bstr key(L"from another apartment");
            unmarshaled->put_Item(key.Get(), value);  // runs here, with no message loop in the first apartment
            unmarshaled->get_Count(&count);
        }
        // The pointer has to be released before its thread leaves COM.
        unmarshaled.Reset();
        CoUninitialize();
    });
    // This thread blocks without handling messages, so a call through a proxy into its apartment
    // would hang. That the test finishes, with the same address and a count of 1, shows that the
    // calls went direct.
    other.join();
    EXPECT_EQ(seen, dictionary.Get());
    EXPECT_EQ(count, 1);
}

// Objects make their free-threaded marshaler on the first IMarshal query: threads that
// ask a fresh object at once all get the one marshaler, and a collection that a text load
// made crosses apartments as a direct pointer, like any other object.
TEST_F(Frame, NestedObjectsMakeOneMarshalerOnDemandAndCrossApartments) {
    constexpr int kNested = 40;
    constexpr int kThreads = 4;
    com::ComPtr<IDictionary> dictionary = Create<IDictionary>(CLSID_Dictionary);
    std::wstring text;
    // Entry 7 becomes k7={a=7;}; and loads as a nested dictionary of one item.
    for (int n = 0; n < kNested; ++n) text += L"k" + std::to_wstring(n) + L"={a=" + std::to_wstring(n) + L";};";
    com::Bstr load(text);
    ASSERT_EQ(dictionary->put_AsString(load.Get()), S_OK);
    // An object makes its marshaler once, so each of the 40 nested objects gives one fresh chance
    // to catch a race.
    for (int n = 0; n < kNested; ++n) {
        com::Variant nested;
        com::Bstr key(L"k" + std::to_wstring(n));
        ASSERT_EQ(dictionary->get_Item(key.Get(), &nested), S_OK);
        ASSERT_EQ(nested.vt, VT_DISPATCH);
        // Borrowed from nested, which outlives the threads because they are joined within this
        // pass of the loop.
        IDispatch* object = nested.pdispVal;
        std::atomic<int> ready{0};
        IUnknown* answers[kThreads] = {};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t]() {
                ++ready;
                // Spins until all four threads have arrived, so that their queries fall as close
                // together as possible. Started one by one, the first could finish before the
                // others had begun.
                while (ready < kThreads) {
                }
                // Each thread writes to its own slot, so the array needs no lock, and the joins
                // make the results visible here.
                object->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&answers[t]));
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (int t = 0; t < kThreads; ++t) {
            ASSERT_NE(answers[t], nullptr) << "entry " << n << ", thread " << t;
            EXPECT_EQ(answers[t], answers[0]) << "entry " << n << ": more than one marshaler";
        }
        // Each successful query added a reference, so one marshaler given out four times is
        // released four times.
        for (IUnknown* answer : answers) answer->Release();
    }

    CoUninitialize();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    com::Variant nested;
    com::Bstr key(L"k7");
    ASSERT_EQ(dictionary->get_Item(key.Get(), &nested), S_OK);
    com::ComPtr<IDictionary> inner;
    ASSERT_EQ(nested.pdispVal->QueryInterface(IID_IDictionary, inner.PutVoid()), S_OK);
    // From here inner is the test's own reference to the nested dictionary.
    nested.Clear();
    com::ComPtr<IStream> stream;
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IDictionary, inner.Get(), stream.Put()), S_OK);
    IDictionary* seen = nullptr;
    com::Bstr text7;
    std::thread other([&]() {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        com::ComPtr<IDictionary> unmarshaled;
        if (SUCCEEDED(CoGetInterfaceAndReleaseStream(stream.Detach(), IID_IDictionary, unmarshaled.PutVoid()))) {
            seen = unmarshaled.Get();
            // Written on the other thread and read after the join, which orders the two.
            unmarshaled->get_AsString(text7.Put());
        }
        unmarshaled.Reset();
        CoUninitialize();
    });
    other.join();
    EXPECT_EQ(seen, inner.Get());
    // The nested dictionary gives its text without the braces that enclosed it in the loaded text.
    EXPECT_EQ(text7.View(), std::wstring_view(L"a=7;"));
}

}  // namespace
