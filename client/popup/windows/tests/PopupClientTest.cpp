// A COM client in its own process against a running web client (started by
// shell_process_test.py, which passes the client's main window in VLN_CLIENT_WINDOW):
// Popup objects come from the running client, OnRestart reaches every sink across the
// process boundary, and DoEvent(1) closes only a window of the client's own process.
#include "vlpopup.h"

#include <com/ComPtr.h>

#include <gtest/gtest.h>
#include <ocidl.h>
#include <windows.h>

#include <cstdlib>
#include <vector>

namespace {

// Lives on the test's stack, so its reference count never destroys it. Each connection has to be
// undone with Unadvise before the sink goes out of scope, or the client would keep a reference to
// an object that is gone.
class RestartSink : public IDispatch {
public:
    int restarts = 0;
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        // The events interface is a dispinterface whose calls all arrive through Invoke, so the
        // plain IDispatch pointer serves for it too.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, DIID__IPopupEvents)) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&references_); }
    STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&references_); }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        // Counts only event 1, called purely as a method and without arguments. Anything else
        // still returns S_OK and shows up as a missing count in the test, not as an error in the
        // client.
        if (id == 1 && flags == DISPATCH_METHOD && params && params->cArgs == 0) ++restarts;
        return S_OK;
    }
    LONG references_ = 1;
};

// Keeps this thread's messages moving while it waits, which a COM apartment with windows needs.
// The unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
void Pump(int milliseconds) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < static_cast<DWORD>(milliseconds)) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        Sleep(10);
    }
}

// Connects each test to the client afresh: one Popup, its connection point for the events, and a
// window of this process to set against the client's. Without the environment variable the tests
// are skipped.
class PopupClient : public ::testing::Test {
protected:
    void SetUp() override {
        const char* window = getenv("VLN_CLIENT_WINDOW");
        if (!window) GTEST_SKIP() << "run by shell_process_test.py against a running client";
        clientWindow = reinterpret_cast<HWND>(static_cast<LONG_PTR>(_strtoi64(window, nullptr, 10)));
        // A stale handle fails here, before any COM call is made.
        ASSERT_TRUE(IsWindow(clientWindow));
        ASSERT_HRESULT_SUCCEEDED(CoInitialize(nullptr));
        // Asking for a local server only rules out an object loaded into this process, so the
        // calls really cross the boundary.
        ASSERT_HRESULT_SUCCEEDED(
            CoCreateInstance(CLSID_Popup, nullptr, CLSCTX_LOCAL_SERVER, IID_IPopup, popup.PutVoid()));
        auto container = popup.As<IConnectionPointContainer>();
        ASSERT_TRUE(container);
        ASSERT_HRESULT_SUCCEEDED(container->FindConnectionPoint(DIID__IPopupEvents, point.Put()));
        ownWindow = CreateWindowExA(0, "STATIC", "client's own", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                    nullptr, nullptr);
    }
    void TearDown() override {
        // The interface pointers are released while COM is still up. Left to the members'
        // destructors, they would be released after CoUninitialize.
        point.Reset();
        popup.Reset();
        // Null if SetUp stopped early, since the window is created last.
        if (ownWindow) DestroyWindow(ownWindow);
        CoUninitialize();
    }
    // The property takes a LONG. Window handles carry only 32 significant bits, also in 64-bit
    // processes, so the cast loses nothing.
    static LONG AsLong(HWND window) { return static_cast<LONG>(reinterpret_cast<LONG_PTR>(window)); }

    HWND clientWindow = nullptr;
    HWND ownWindow = nullptr;
    com::ComPtr<IPopup> popup;
    com::ComPtr<IConnectionPoint> point;
};

// Fires event 1 three times: with no window set, with this process's window, and with the
// client's. The first sink counts 1, 2, 2 because it disconnects before the last round; the second
// counts 1, 2, 3. The client's window must start out visible, or the final check for hiding would
// prove nothing.
TEST_F(PopupClient, RestartReachesEverySinkAndClosesOnlyTheClientsWindow) {
    ASSERT_TRUE(IsWindowVisible(clientWindow)) << "the driver shows the client's window first";
    RestartSink first, second;
    DWORD firstCookie = 0, secondCookie = 0;
    ASSERT_HRESULT_SUCCEEDED(point->Advise(&first, &firstCookie));
    ASSERT_HRESULT_SUCCEEDED(point->Advise(&second, &secondCookie));

    // Starts at -1 so that a getter which writes nothing is not mistaken for the expected 0.
    LONG value = -1;
    ASSERT_HRESULT_SUCCEEDED(popup->get_HWND(&value));
    EXPECT_EQ(0, value);
    ASSERT_HRESULT_SUCCEEDED(popup->DoEvent(1));
    // Checked without pumping: the sinks have been called by the time DoEvent returns.
    EXPECT_EQ(1, first.restarts);
    EXPECT_EQ(1, second.restarts);

    // A window of this process, not the client's: the sinks hear it, nothing is posted.
    ASSERT_HRESULT_SUCCEEDED(popup->put_HWND(AsLong(ownWindow)));
    ASSERT_HRESULT_SUCCEEDED(popup->get_HWND(&value));
    EXPECT_EQ(AsLong(ownWindow), value);
    ASSERT_HRESULT_SUCCEEDED(popup->DoEvent(1));
    EXPECT_EQ(2, first.restarts);
    Pump(500);
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, ownWindow, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_TRUE(IsWindowVisible(clientWindow));

    ASSERT_HRESULT_SUCCEEDED(point->Unadvise(firstCookie));
    ASSERT_HRESULT_SUCCEEDED(popup->put_HWND(AsLong(clientWindow)));
    ASSERT_HRESULT_SUCCEEDED(popup->DoEvent(1));
    EXPECT_EQ(2, first.restarts) << "disconnected";
    EXPECT_EQ(3, second.restarts);
    // The window may hide some time after DoEvent has returned, so this polls every 50 ms for up
    // to ten seconds.
    const DWORD start = GetTickCount();
    while (IsWindowVisible(clientWindow) && GetTickCount() - start < 10000) Pump(50);
    EXPECT_FALSE(IsWindowVisible(clientWindow)) << "the client's own window closes (hides)";
    EXPECT_TRUE(IsWindow(clientWindow)) << "and the client keeps running";
    point->Unadvise(secondCookie);
}

// Events 0, 2 and 3 must be accepted with exactly S_OK and must not reach the sink as a restart.
TEST_F(PopupClient, OtherEventsChangeNothing) {
    RestartSink sink;
    DWORD cookie = 0;
    ASSERT_HRESULT_SUCCEEDED(point->Advise(&sink, &cookie));
    for (SHORT event : {0, 2, 3}) EXPECT_EQ(S_OK, popup->DoEvent(event));
    EXPECT_EQ(0, sink.restarts);
    point->Unadvise(cookie);
}

}  // namespace
