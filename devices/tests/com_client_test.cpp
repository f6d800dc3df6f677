// kxComm and kxCard as a C++ COM client sees them: created by ProgID from the registered
// DLLs, called through their vtables, where a script cannot look (exact HRESULTs, S_FALSE,
// null out pointers, a VARIANT_BOOL of 1, interface identities, error info, connection
// points). Runs with an echo line on COM5 and an ACT350 that refuses commits on COM6.
#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <initguid.h>

#include "kxComm.h"
#include "CardInterfaces.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/Variant.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using com::Bstr;
using com::ComPtr;

// Each test runs in its own single-threaded apartment. The interface pointers are locals of the
// test body, so they are released before TearDown leaves COM; one kept in the fixture would
// outlive that call.
class ComClient : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }

    // Records a failure without ending the test, because a fatal assertion cannot return from a
    // function that has a result. The caller then gets a null pointer, so a test that goes on to
    // use it needs the creation to have worked.
    template <class T>
    static ComPtr<T> Create(const wchar_t* progId) {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << progId;
        ComPtr<T> object;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(T), object.PutVoid()), S_OK)
            << progId;
        return object;
    }
};

// The initial values stand for "nothing found": E_FAIL when the object has no ISupportErrorInfo,
// empty texts and GUID_NULL when the thread holds no error object.
struct ErrorSeen {
    HRESULT supports = E_FAIL;
    std::wstring source;
    std::wstring description;
    GUID guid = GUID_NULL;
};

// Call this straight after the failing call and once per failure: GetErrorInfo takes the error
// object off the thread, so a second call would find none, and another COM call in between could
// replace it.
ErrorSeen LastError(IUnknown* object, REFIID iid) {
    ErrorSeen seen;
    ComPtr<ISupportErrorInfo> supports;
    if (SUCCEEDED(object->QueryInterface(IID_ISupportErrorInfo, supports.PutVoid())))
        seen.supports = supports->InterfaceSupportsErrorInfo(iid);
    ComPtr<IErrorInfo> info;
    // GetErrorInfo answers S_FALSE when there is no error object, which SUCCEEDED would let
    // through with a null pointer; hence the exact comparison.
    if (GetErrorInfo(0, info.Put()) == S_OK) {
        Bstr source, description;
        info->GetSource(source.Put());
        info->GetDescription(description.Put());
        info->GetGUID(&seen.guid);
        seen.source = source.View();
        seen.description = description.View();
    }
    return seen;
}

// Drops an error object left by an earlier call, so that what a test reads afterwards comes from
// the call under test.
void ClearError() { SetErrorInfo(0, nullptr); }

// -- Serial ----------------------------------------------------------------------------

TEST_F(ComClient, SerialOpensOnlyForMinusOne) {
    auto serial = Create<ISerial>(L"kxComm.Serial");
    Bstr port(L"COM5");
    ASSERT_EQ(serial->put_PortName(port.Get()), S_OK);
    // Starts as the opposite of the expected answer, so a getter that wrote nothing would be
    // noticed.
    VARIANT_BOOL open = VARIANT_TRUE;
    // put_PortOpen opens for VARIANT_TRUE (-1) alone; any other value, 1 included, takes the
    // closing path, which returns S_OK on a closed port too.
    EXPECT_EQ(serial->put_PortOpen(1), S_OK);
    EXPECT_EQ(serial->get_PortOpen(&open), S_OK);
    EXPECT_EQ(open, VARIANT_FALSE) << "1 closes";
    ASSERT_EQ(serial->put_PortOpen(VARIANT_TRUE), S_OK);
    EXPECT_EQ(serial->get_PortOpen(&open), S_OK);
    EXPECT_EQ(open, VARIANT_TRUE);
    EXPECT_EQ(serial->put_PortOpen(1), S_OK);
    EXPECT_EQ(serial->get_PortOpen(&open), S_OK);
    EXPECT_EQ(open, VARIANT_FALSE) << "1 closes an open port";
}

TEST_F(ComClient, SerialWritesAndReadsThroughItsVtable) {
    auto serial = Create<ISerial>(L"kxComm.Serial");
    Bstr port(L"COM5");
    ASSERT_EQ(serial->put_PortName(port.Get()), S_OK);
    ASSERT_EQ(serial->put_PortOpen(VARIANT_TRUE), S_OK);
    const wchar_t bytes[] = {0x02, L'A', 0x00, 0x03};
    // The length is passed explicitly because the third character is a zero, at which a plain
    // string constructor would stop after two characters.
    Bstr data(std::wstring_view(bytes, 4));
    ASSERT_EQ(serial->Write(data.Get()), S_OK);
    Bstr reply;
    // The read ends as soon as the four echoed bytes are in. If the echo failed to come, it would
    // end after 4 * 20 + 500 = 580 ms with fewer bytes and still return S_OK, so the comparison
    // below is what proves the echo.
    ASSERT_EQ(serial->Read(4, reply.Put()), S_OK);
    EXPECT_EQ(reply.View(), std::wstring_view(bytes, 4)) << "a zero byte crosses like any other";
    Bstr nothing;
    ASSERT_EQ(serial->Read(0, nothing.Put()), S_OK);
    EXPECT_FALSE(nothing.IsNull()) << "an empty result, not a null one";
    EXPECT_EQ(nothing.Length(), 0u);
    EXPECT_EQ(serial->Write(nullptr), S_OK) << "a null BSTR writes nothing";
}

TEST_F(ComClient, SerialErrorInfo) {
    auto serial = Create<ISerial>(L"kxComm.Serial");
    Bstr data(L"x");
    ClearError();
    // The port was never opened, and Write checks that before it looks at the data.
    EXPECT_EQ(serial->Write(data.Get()), E_FAIL);
    ErrorSeen seen = LastError(serial.Get(), IID_ISerial);
    EXPECT_EQ(seen.supports, S_OK);
    EXPECT_EQ(seen.source, L"kxComm.Serial.1");
    EXPECT_EQ(seen.description, L"Port is not open");
    EXPECT_TRUE(IsEqualGUID(seen.guid, IID_ISerial));

    Bstr missing(L"COM8");
    ASSERT_EQ(serial->put_PortName(missing.Get()), S_OK);
    const HRESULT hr = serial->put_PortOpen(VARIANT_TRUE);
    // The exact code depends on what the system reports for the missing port, so only the facility
    // is fixed: a Win32 error carried in an HRESULT.
    EXPECT_EQ(HRESULT_FACILITY(hr), FACILITY_WIN32) << std::hex << hr;
    EXPECT_EQ(LastError(serial.Get(), IID_ISerial).description, L"Error opening port");

    Bstr port(L"COM5");
    ASSERT_EQ(serial->put_PortName(port.Get()), S_OK);
    ASSERT_EQ(serial->put_PortOpen(VARIANT_TRUE), S_OK);
    Bstr reply;
    // The port has to be open here: Read checks for a closed port before it checks the range, and
    // would answer E_FAIL instead. The two lengths lie just outside the accepted 0 to 65536.
    EXPECT_EQ(serial->Read(-1, reply.Put()), E_INVALIDARG);
    EXPECT_TRUE(reply.IsNull());
    EXPECT_EQ(serial->Read(65537, reply.Put()), E_INVALIDARG);
    EXPECT_EQ(LastError(serial.Get(), IID_ISerial).source, L"kxComm.Serial.1");

    ComPtr<ISupportErrorInfo> supports = serial.As<ISupportErrorInfo>();
    ASSERT_TRUE(supports);
    EXPECT_EQ(supports->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

TEST_F(ComClient, SerialNullOutPointers) {
    auto serial = Create<ISerial>(L"kxComm.Serial");
    // An error object left on this thread would make the last check fail, so it is cleared before
    // the five calls.
    ClearError();
    EXPECT_EQ(serial->get_PortName(nullptr), E_POINTER);
    EXPECT_EQ(serial->get_Settings(nullptr), E_POINTER);
    EXPECT_EQ(serial->get_PortOpen(nullptr), E_POINTER);
    EXPECT_EQ(serial->get_Timeout(nullptr), E_POINTER);
    // The port is closed as well, but the null pointer is checked first, so the answer is
    // E_POINTER and not E_FAIL.
    EXPECT_EQ(serial->Read(1, nullptr), E_POINTER);
    ComPtr<IErrorInfo> info;
    EXPECT_EQ(GetErrorInfo(0, info.Put()), S_FALSE) << "no error info for a null out pointer";
}

// An event sink that lives on the stack: Release never deletes it, and the count starts at 1 for
// the test itself. A count above 1 means that someone still holds a reference, and `calls` counts
// the events that arrived.
class Sink final : public IDispatch {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, DIID__ISerialEvents)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override { return --references; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        ++calls;
        return S_OK;
    }
    ULONG references = 1;
    int calls = 0;
};

TEST_F(ComClient, SerialEventsCanBeAdvisedAndAreNeverFired) {
    // Declared outside the inner block so that it outlives the serial object, which still holds a
    // reference to it when the block ends.
    Sink sink;
    {
        auto serial = Create<ISerial>(L"kxComm.Serial");
        auto container = serial.As<IConnectionPointContainer>();
        ASSERT_TRUE(container);
        ComPtr<IConnectionPoint> point;
        EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, point.Put()), CONNECT_E_NOCONNECTION);
        ASSERT_EQ(container->FindConnectionPoint(DIID__ISerialEvents, point.Put()), S_OK);
        IID events{};
        ASSERT_EQ(point->GetConnectionInterface(&events), S_OK);
        EXPECT_TRUE(IsEqualIID(events, DIID__ISerialEvents));
        ComPtr<IConnectionPointContainer> back;
        ASSERT_EQ(point->GetConnectionPointContainer(back.Put()), S_OK);
        EXPECT_EQ(back.Get(), container.Get());

        ComPtr<IEnumConnectionPoints> points;
        ASSERT_EQ(container->EnumConnectionPoints(points.Put()), S_OK);
        IConnectionPoint* listed[2] = {};
        ULONG fetched = 0;
        // Two are asked for and one exists, so the enumerator answers S_FALSE and reports one
        // fetched.
        EXPECT_EQ(points->Next(2, listed, &fetched), S_FALSE);
        ASSERT_EQ(fetched, 1u);
        EXPECT_EQ(listed[0], point.Get());
        // Next hands out a counted reference in a raw pointer, which must be released by hand.
        listed[0]->Release();

        DWORD cookie = 0;
        ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
        EXPECT_NE(cookie, 0u);
        ComPtr<IEnumConnections> connections;
        ASSERT_EQ(point->EnumConnections(connections.Put()), S_OK);
        CONNECTDATA data{};
        ASSERT_EQ(connections->Next(1, &data, nullptr), S_OK);
        EXPECT_EQ(data.dwCookie, cookie);
        // This reference belongs to the caller too; if it were kept, the sink would end with a
        // count of 2 and the last check would fail.
        data.pUnk->Release();
        connections.Reset();

        Bstr port(L"COM5");
        // The results are not checked, since these calls serve just to give the object occasions
        // on which it could fire an event.
        serial->put_PortName(port.Get());
        serial->put_PortOpen(VARIANT_TRUE);
        serial->put_PortOpen(VARIANT_FALSE);
        EXPECT_EQ(point->Unadvise(cookie), S_OK);
        // The first Unadvise used the cookie up, so the same value no longer names a connection.
        EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
        // This connection is left in place on purpose: the object's FinalRelease disconnects all
        // sinks, and the count after the block shows whether it did.
        ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);  // still advised at the release
    }
    EXPECT_EQ(sink.calls, 0);
    EXPECT_EQ(sink.references, 1u) << "the release dropped the sink";
}

// -- Card readers ----------------------------------------------------------------------

struct Driver {
    const wchar_t* progId;
    const wchar_t* versionedProgId;
    const IID* own;
    bool credits;  // Credit is the class's own (else E_NOTIMPL)
};
// The capital K of KxCard.ZEL1 matters. The lookup by ProgID ignores case, but the name read back
// from the registry is compared exactly.
const Driver kDrivers[] = {
    {L"kxCard.JPC", L"kxCard.JPC.1", &IID_IJPC, true},
    {L"kxCard.Debitek", L"kxCard.Debitek.1", &IID_IDebitek, true},
    {L"kxCard.Danyl", L"kxCard.Danyl.1", &IID_IDanyl, false},
    {L"kxCard.XCP", L"kxCard.XCP.1", &IID_IXCP, true},
    {L"kxCard.UCI", L"kxCard.UCI.1", &IID_IUCI, true},
    {L"kxCard.ACT350", L"kxCard.ACT350.1", &IID_IACT350, false},
    {L"KxCard.ZEL1", L"KxCard.ZEL1.1", &IID_IZEL1, false},
    {L"kxCard.QI", L"kxCard.QI.1", &IID_IQI, false},
    {L"kxCard.Loopback", L"kxCard.Loopback.1", &IID_ILoopback, true},
};

TEST_F(ComClient, DriversAnswerOneDualVtable) {
    for (const Driver& driver : kDrivers) {
        auto card = Create<ICardAccess>(driver.progId);
        ASSERT_TRUE(card);
        ComPtr<IUnknown> own, dispatch;
        ASSERT_EQ(card->QueryInterface(*driver.own, own.PutVoid()), S_OK) << driver.progId;
        ASSERT_EQ(card->QueryInterface(IID_IDispatch, dispatch.PutVoid()), S_OK);
        // The driver's own interface, IDispatch and ICardAccess share one address, so a client
        // that holds any of the three can call through the same vtable.
        EXPECT_EQ(static_cast<void*>(own.Get()), static_cast<void*>(card.Get()));
        EXPECT_EQ(static_cast<void*>(dispatch.Get()), static_cast<void*>(card.Get()));
        auto supports = card.As<ISupportErrorInfo>();
        ASSERT_TRUE(supports);
        EXPECT_EQ(supports->InterfaceSupportsErrorInfo(*driver.own), S_OK);
        // Error info is claimed for the driver's own interface alone, although ICardAccess is the
        // very same pointer. A client has to ask with the driver's IID.
        EXPECT_EQ(supports->InterfaceSupportsErrorInfo(IID_ICardAccess), S_FALSE);

        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(driver.progId, &clsid), S_OK);
        LPOLESTR registered = nullptr;
        ASSERT_EQ(ProgIDFromCLSID(clsid, &registered), S_OK);
        EXPECT_STREQ(registered, driver.versionedProgId) << "the ProgID as registered, case included";
        // ProgIDFromCLSID allocates the string with the COM task allocator, and the caller frees
        // it.
        CoTaskMemFree(registered);

        EXPECT_EQ(card->put_Value(1), E_NOTIMPL);
        EXPECT_EQ(card->get_Value(nullptr), E_POINTER);
        EXPECT_EQ(card->get_IsReady(nullptr), E_POINTER);
        EXPECT_EQ(card->get_HasValue(nullptr), E_POINTER);
        EXPECT_EQ(card->Debit(1, nullptr), E_POINTER);
        // A driver without Credit answers E_NOTIMPL even for a null pointer, so the missing member
        // is reported ahead of the bad argument.
        EXPECT_EQ(card->Credit(1, nullptr), driver.credits ? E_POINTER : E_NOTIMPL) << driver.progId;
        EXPECT_EQ(card->get_AllParameters(nullptr), E_POINTER);
        Bstr key(L"Port");
        EXPECT_EQ(card->get_Parameters(key.Get(), nullptr), E_POINTER);
    }
}

TEST_F(ComClient, ParametersThroughTheVtable) {
    auto card = Create<ICardAccess>(L"kxCard.ACT350");
    Bstr all(L"Port=COM3;UnitID=2");
    ASSERT_EQ(card->put_AllParameters(all.Get()), S_OK);
    // Three kinds of key: one that differs from the stored UnitID in case alone, one that is not
    // stored, and a null BSTR.
    Bstr key(L"unitid"), missing(L"Units"), none;
    com::Variant value;
    ASSERT_EQ(card->get_Parameters(key.Get(), &value), S_OK);
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(com::View(value.bstrVal), L"2");
    com::Variant empty;
    // An unknown key is not an error: the call succeeds and leaves an empty variant, so a caller
    // has to look at the type and not at the HRESULT.
    ASSERT_EQ(card->get_Parameters(missing.Get(), &empty), S_OK);
    EXPECT_EQ(empty.vt, VT_EMPTY);
    com::Variant whole;
    // A null key returns the whole list, written out again with a semicolon after the last pair
    // too, which the text put in did not have.
    ASSERT_EQ(card->get_Parameters(none.Get(), &whole), S_OK);
    ASSERT_EQ(whole.vt, VT_BSTR);
    EXPECT_EQ(com::View(whole.bstrVal), L"Port=COM3;UnitID=2;");
}

TEST_F(ComClient, MembersThatOnlyAnswer) {
    auto act350 = Create<ICardAccess>(L"kxCard.ACT350");
    auto zel1 = Create<ICardAccess>(L"KxCard.ZEL1");
    Bstr message(L"hello");
    for (ICardAccess* card : {act350.Get(), zel1.Get()}) {
        EXPECT_EQ(card->DisplayMessage(message.Get()), S_OK);
        EXPECT_EQ(card->StartTran(1), S_OK);
        // With 0 the call succeeds although no port was set; the commit, EndTran(1), is what the
        // ACT350 test further down sees refused.
        EXPECT_EQ(card->EndTran(0), S_OK);
    }
    EXPECT_EQ(zel1->Eject(), S_OK);
    EXPECT_EQ(zel1->EndTran(1), S_OK) << "nothing selected: no I/O";

    auto loopback = Create<ICardAccess>(L"kxCard.Loopback");
    // S_FALSE is a success code, so SUCCEEDED could not tell these answers from the S_OK of the
    // drivers above.
    EXPECT_EQ(loopback->DisplayMessage(message.Get()), S_FALSE);
    EXPECT_EQ(loopback->StartTran(1), S_FALSE);
    EXPECT_EQ(loopback->EndTran(1), S_FALSE);
    double value = 0;
    EXPECT_EQ(loopback->get_Value(&value), S_FALSE);
    EXPECT_EQ(value, -1.0);
    EXPECT_EQ(loopback->Eject(), S_FALSE);
}

TEST_F(ComClient, LoopbackCreditWithoutABalanceFails) {
    auto loopback = Create<ICardAccess>(L"kxCard.Loopback");
    ClearError();
    // Starts at a value that no path should return, so the 0 below proves that the failing call
    // wrote its result.
    double credited = -5;
    EXPECT_EQ(loopback->Credit(2, &credited), E_FAIL);
    EXPECT_EQ(credited, 0.0);
    const ErrorSeen seen = LastError(loopback.Get(), IID_ILoopback);
    EXPECT_EQ(seen.supports, S_OK);
    EXPECT_EQ(seen.source, L"kxCard.Loopback.1");
    EXPECT_EQ(seen.description, L"No card balance to credit: the reader parameter Value gives none (a number above 0)");
    EXPECT_TRUE(IsEqualGUID(seen.guid, IID_ILoopback));
    double value = 0;
    EXPECT_EQ(loopback->get_Value(&value), S_FALSE);
    // The refused credit must not be added to the mark: -1 + 2 would leave 1, which looks like a
    // real balance.
    EXPECT_EQ(value, -1.0) << "the mark of no balance stays";
}

TEST_F(ComClient, RefusedCommitIsTheLibrarysOneError) {
    auto card = Create<ICardAccess>(L"kxCard.ACT350");
    Bstr all(L"Port=COM6");
    ASSERT_EQ(card->put_AllParameters(all.Get()), S_OK);
    // Cleared after the parameters are set, so the error read below can come only from the commit.
    ClearError();
    // The exact HRESULT is checked along with the error info, because a C++ client may branch on
    // the code while a script host shows the text.
    EXPECT_EQ(card->EndTran(1), E_ACCESSDENIED);
    const ErrorSeen seen = LastError(card.Get(), IID_IACT350);
    EXPECT_EQ(seen.supports, S_OK);
    EXPECT_EQ(seen.source, L"kxCard.ACT350.1");
    EXPECT_EQ(seen.description, L"Failed to write value to the card!");
    EXPECT_TRUE(IsEqualGUID(seen.guid, IID_IACT350));
}

}  // namespace
