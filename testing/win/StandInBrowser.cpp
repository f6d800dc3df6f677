// A stand-in for the WebBrowser control, for tests on machines that cannot render
// pages (Wine without Gecko). It is an in-process ActiveX control under a CLSID of its
// own; a test points the WebBrowser class at it (the class's TreatAs key), so that the
// program under test still asks for the real control.
//
// It behaves like a browser towards its container: activates in place in a child
// window of its own, answers IWebBrowser2 (Navigate, Navigate2, Refresh and the
// location), completes every navigation a moment later with the DWebBrowserEvents2
// event NavigateComplete2 (dispatch id 252, the real argument layout: the frame's
// dispatch and a by-reference VARIANT holding the URL), and gives its default source
// interface through IProvideClassInfo2 as the real control does.
//
// Records go to %VLN_BROWSER_DIR%\browser.log, one line each: "create", "site",
// "activate", "navigate <url>", "navigate2 <url>", "refresh", "accelerator <msg>
// <wparam>", "complete <url>", "close", "release" (the last reference is gone), and the
// answers of the page commands below.
// Page commands: the test writes %VLN_BROWSER_DIR%\commands.txt (whole, by renaming a
// finished file into place); the control takes it every 100 ms, one command a line:
//   complete <url>    the user followed a link: NavigateComplete2 for <url>
//   hwnd <number>     the page sets external.HWND     (records "hwnd-put <hr>")
//   readhwnd          the page reads external.HWND    (records "hwnd=<value>")
//   doevent <number>  the page calls external.DoEvent (records "doevent <number> <hr>")
// The page reaches its external object the way a page does: the client site's
// IDocHostUIHandler::GetExternal (records "no-external" when there is none).
// With %VLN_BROWSER_MODE% "skip-oninplacedeactivate" the control deactivates without
// telling its in-place site (IOleInPlaceSite::OnInPlaceDeactivate), as some controls
// do: the container must then drop its in-place reference itself.
#include <com/Bstr.h>
#include <com/ClassFactory.h>
#include <com/ConnectionPoint.h>
#include <com/Module.h>
#include <com/Object.h>
#include <com/Registration.h>
#include <com/TypeLibrary.h>
#include <win/Text.h>

#include <windows.h>
#include <exdisp.h>
#include <mshtmhst.h>
#include <ocidl.h>
#include <oleauto.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

// {4C3B9F52-6A1E-4D7B-9E0F-2B8D5A7C1E36}
static const CLSID CLSID_StandInBrowser = {0x4c3b9f52, 0x6a1e, 0x4d7b, {0x9e, 0x0f, 0x2b, 0x8d, 0x5a, 0x7c, 0x1e, 0x36}};

namespace {

// Numbers from WM_APP up are left to applications, so this cannot clash with a system message. It
// is posted only to the control's own window, where WindowProc turns it into CompleteNext.
constexpr UINT kCompleteNavigation = WM_APP + 1;
// SetTimer and KillTimer must use the same id. It is the window's only timer, so WindowProc takes
// any WM_TIMER as a call for TakeCommands.
constexpr UINT_PTR kCommandTimer = 1;
constexpr DISPID kNavigateComplete2 = 252;

// The whole value has to match, in this case of letters. A value that does not fit the buffer
// counts as no match.
bool SkipsOnInPlaceDeactivate() {
    char mode[64] = {};
    const DWORD n = GetEnvironmentVariableA("VLN_BROWSER_MODE", mode, sizeof mode);
    return n > 0 && n < sizeof mode && std::string(mode) == "skip-oninplacedeactivate";
}

// Empty when the variable is unset or too long. Record and TakeCommands then do nothing, so the
// control still works without a test folder.
std::string Folder() {
    char folder[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableA("VLN_BROWSER_DIR", folder, sizeof folder);
    // On success the call returns the length without the terminating null, otherwise the size it
    // needs with the null. With 260 bytes, a path of 259 characters returns 259 and passes; one of
    // 260 returns 261 and is rejected.
    return n > 0 && n < sizeof folder ? folder : "";
}

// Opens and closes the log for each line, so a test can read it while the control is still alive.
// A line that cannot be written is dropped silently: logging must not change what the container
// sees.
void Record(const std::string& line) {
    const std::string folder = Folder();
    if (folder.empty()) return;
    // With FILE_APPEND_DATA alone every write lands at the end of the file, and OPEN_ALWAYS keeps
    // earlier records. The share flags let others hold the log open for reading or writing
    // meanwhile.
    HANDLE file = CreateFileA((folder + "\\browser.log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string text = line + "\r\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// Always ten characters, so the buffer is large enough: E_FAIL gives "0x80004005". The cast is
// there because HRESULT is signed and %lX expects an unsigned long.
std::string Hex(HRESULT hr) {
    char text[16];
    snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// The text of a VARIANT of any type that converts to a string: a VT_I4 of 1234 gives "1234". Null
// or a value that does not convert gives an empty string.
std::string Narrow(const VARIANT* value) {
    if (!value) return {};
    VARIANT text;
    VariantInit(&text);
    std::string result;
    // VariantCopyInd follows a VT_BYREF value and makes a copy of its own, so the conversion in
    // place below never touches the caller's VARIANT.
    if (SUCCEEDED(VariantCopyInd(&text, const_cast<VARIANT*>(value))) &&
        SUCCEEDED(VariantChangeType(&text, &text, 0, VT_BSTR))) {
        result = win::ToMultiByte(com::View(V_BSTR(&text)));
    }
    // Runs after a failure too; the VariantInit above makes that valid.
    VariantClear(&text);
    return result;
}

// Overrides a method to answer E_NOTIMPL, leaving its out parameters unwritten. The parameter list
// is passed with its own parentheses, so its commas do not split the macro argument.
#define NOT_IMPLEMENTED(name, parameters) \
    STDMETHODIMP name parameters override { return E_NOTIMPL; }

// Requests from the container and the test's commands meet in Complete, which raises the event.
// Navigate and Navigate2 queue an address in pending_ and post a message to the window; the timer
// of the same window brings the commands. Both therefore need an active window, and activation
// needs a client site: the order is SetClientSite, DoVerb, then Close or the last Release.
class StandInBrowser final : public com::ObjectRoot,
                             public IWebBrowser2,
                             public IOleObject,
                             public IOleInPlaceObject,
                             public IOleInPlaceActiveObject,
                             public IProvideClassInfo2,
                             public com::ConnectionPointContainer {
public:
    StandInBrowser() : events_(static_cast<IConnectionPointContainer*>(this), DIID_DWebBrowserEvents2) {
        AddConnectionPoint(&events_);
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        // Each inherited interface has its own IUnknown part. Passing all three methods to the
        // controlling unknown gives them one identity and one reference count.
        return ControllingUnknown()->QueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ControllingUnknown()->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return ControllingUnknown()->Release(); }

    // IDispatch (the vtable is what the container uses)
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        // Zero says that there is no type information, in line with GetTypeInfo below.
        if (count) *count = 0;
        return S_OK;
    }
    NOT_IMPLEMENTED(GetTypeInfo, (UINT, LCID, ITypeInfo**))
    NOT_IMPLEMENTED(GetIDsOfNames, (REFIID, LPOLESTR*, UINT, LCID, DISPID*))
    NOT_IMPLEMENTED(Invoke, (DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*))

    // IWebBrowser
    NOT_IMPLEMENTED(GoBack, ())
    NOT_IMPLEMENTED(GoForward, ())
    NOT_IMPLEMENTED(GoHome, ())
    NOT_IMPLEMENTED(GoSearch, ())
    STDMETHODIMP Navigate(BSTR url, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override {
        // Returns before the navigation completes: Begin only queues the address. Flags, target
        // frame, post data and headers are ignored.
        const std::string address = win::ToMultiByte(com::View(url));
        Record("navigate " + address);
        Begin(address);
        return S_OK;
    }
    STDMETHODIMP Refresh() override {
        // Only leaves a record: nothing is queued and no NavigateComplete2 follows.
        Record("refresh");
        return S_OK;
    }
    STDMETHODIMP Refresh2(VARIANT*) override { return Refresh(); }
    NOT_IMPLEMENTED(Stop, ())
    NOT_IMPLEMENTED(get_Application, (IDispatch**))
    NOT_IMPLEMENTED(get_Parent, (IDispatch**))
    NOT_IMPLEMENTED(get_Container, (IDispatch**))
    NOT_IMPLEMENTED(get_Document, (IDispatch**))
    NOT_IMPLEMENTED(get_TopLevelContainer, (VARIANT_BOOL*))
    NOT_IMPLEMENTED(get_Type, (BSTR*))
    NOT_IMPLEMENTED(get_Left, (LONG*))
    NOT_IMPLEMENTED(put_Left, (LONG))
    NOT_IMPLEMENTED(get_Top, (LONG*))
    NOT_IMPLEMENTED(put_Top, (LONG))
    NOT_IMPLEMENTED(get_Width, (LONG*))
    NOT_IMPLEMENTED(put_Width, (LONG))
    NOT_IMPLEMENTED(get_Height, (LONG*))
    NOT_IMPLEMENTED(put_Height, (LONG))
    NOT_IMPLEMENTED(get_LocationName, (BSTR*))
    STDMETHODIMP get_LocationURL(BSTR* url) override {
        // location_ changes only in Complete, so while a navigation is pending this still gives
        // the previous address, and an empty string before the first one. The caller frees the
        // BSTR.
        if (!url) return E_POINTER;
        *url = SysAllocString(win::ToWide(location_).c_str());
        return S_OK;
    }
    NOT_IMPLEMENTED(get_Busy, (VARIANT_BOOL*))

    // IWebBrowserApp
    NOT_IMPLEMENTED(Quit, ())
    NOT_IMPLEMENTED(ClientToWindow, (int*, int*))
    NOT_IMPLEMENTED(PutProperty, (BSTR, VARIANT))
    NOT_IMPLEMENTED(GetProperty, (BSTR, VARIANT*))
    NOT_IMPLEMENTED(get_Name, (BSTR*))
    NOT_IMPLEMENTED(get_HWND, (SHANDLE_PTR*))
    NOT_IMPLEMENTED(get_FullName, (BSTR*))
    NOT_IMPLEMENTED(get_Path, (BSTR*))
    NOT_IMPLEMENTED(get_Visible, (VARIANT_BOOL*))
    NOT_IMPLEMENTED(put_Visible, (VARIANT_BOOL))
    NOT_IMPLEMENTED(get_StatusBar, (VARIANT_BOOL*))
    NOT_IMPLEMENTED(put_StatusBar, (VARIANT_BOOL))
    NOT_IMPLEMENTED(get_StatusText, (BSTR*))
    NOT_IMPLEMENTED(put_StatusText, (BSTR))
    NOT_IMPLEMENTED(get_ToolBar, (int*))
    NOT_IMPLEMENTED(put_ToolBar, (int))
    NOT_IMPLEMENTED(get_MenuBar, (VARIANT_BOOL*))
    NOT_IMPLEMENTED(put_MenuBar, (VARIANT_BOOL))
    NOT_IMPLEMENTED(get_FullScreen, (VARIANT_BOOL*))
    NOT_IMPLEMENTED(put_FullScreen, (VARIANT_BOOL))

    // IWebBrowser2
    STDMETHODIMP Navigate2(VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override {
        // The URL comes as a VARIANT here, possibly by reference, which Narrow resolves. From
        // there on it is the same path as Navigate.
        const std::string address = Narrow(url);
        Record("navigate2 " + address);
        Begin(address);
        return S_OK;
    }
    NOT_IMPLEMENTED(QueryStatusWB, (OLECMDID, OLECMDF*))
    NOT_IMPLEMENTED(ExecWB, (OLECMDID, OLECMDEXECOPT, VARIANT*, VARIANT*))
    NOT_IMPLEMENTED(ShowBrowserBar, (VARIANT*, VARIANT*, VARIANT*))
    NOT_IMPLEMENTED(get_ReadyState, (READYSTATE*))
    NOT_IMPLEMENTED(get_Offline, (VARIANT_BOOL*))
    NOT_IMPLEMENTED(put_Offline, (VARIANT_BOOL))
    NOT_IMPLEMENTED(get_Silent, (VARIANT_BOOL*))
    NOT_IMPLEMENTED(put_Silent, (VARIANT_BOOL))
    NOT_IMPLEMENTED(get_RegisterAsBrowser, (VARIANT_BOOL*))
    NOT_IMPLEMENTED(put_RegisterAsBrowser, (VARIANT_BOOL))
    NOT_IMPLEMENTED(get_RegisterAsDropTarget, (VARIANT_BOOL*))
    NOT_IMPLEMENTED(put_RegisterAsDropTarget, (VARIANT_BOOL))
    NOT_IMPLEMENTED(get_TheaterMode, (VARIANT_BOOL*))
    NOT_IMPLEMENTED(put_TheaterMode, (VARIANT_BOOL))
    NOT_IMPLEMENTED(get_AddressBar, (VARIANT_BOOL*))
    NOT_IMPLEMENTED(put_AddressBar, (VARIANT_BOOL))
    NOT_IMPLEMENTED(get_Resizable, (VARIANT_BOOL*))
    NOT_IMPLEMENTED(put_Resizable, (VARIANT_BOOL))

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) override {
        // A null site replaces the held one without a record. InPlaceDeactivate finds the in-place
        // site through site_, so a container that clears the site first gets no
        // OnInPlaceDeactivate afterwards.
        site_ = com::ComPtr<IOleClientSite>(site);
        if (site) Record("site");
        return S_OK;
    }
    STDMETHODIMP GetClientSite(IOleClientSite** site) override { return site_.CopyTo(site); }
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD) override {
        // Recorded for every call, also when the control was never active; the deactivation itself
        // then does nothing. The save option is ignored.
        Record("close");
        InPlaceDeactivate();
        return S_OK;
    }
    NOT_IMPLEMENTED(SetMoniker, (DWORD, IMoniker*))
    NOT_IMPLEMENTED(GetMoniker, (DWORD, DWORD, IMoniker**))
    NOT_IMPLEMENTED(InitFromData, (IDataObject*, BOOL, DWORD))
    NOT_IMPLEMENTED(GetClipboardData, (DWORD, IDataObject**))
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT position) override {
        // The site passed with the verb is only a fallback for a container that has not called
        // SetClientSite; it leaves no "site" record.
        if (site && !site_) site_ = com::ComPtr<IOleClientSite>(site);
        // Other verbs, OLEIVERB_HIDE for example, succeed without any effect.
        if (verb != OLEIVERB_INPLACEACTIVATE && verb != OLEIVERB_UIACTIVATE && verb != OLEIVERB_SHOW) return S_OK;
        const HRESULT hr = ActivateInPlace(parent, position);
        // This also moves the focus when the control was active already, since ActivateInPlace
        // then returns S_OK at once.
        if (SUCCEEDED(hr) && verb == OLEIVERB_UIACTIVATE && window_) SetFocus(window_);
        return hr;
    }
    NOT_IMPLEMENTED(EnumVerbs, (IEnumOLEVERB**))
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = CLSID_StandInBrowser;
        return S_OK;
    }
    NOT_IMPLEMENTED(GetUserType, (DWORD, LPOLESTR*))
    NOT_IMPLEMENTED(SetExtent, (DWORD, SIZEL*))
    NOT_IMPLEMENTED(GetExtent, (DWORD, SIZEL*))
    NOT_IMPLEMENTED(Advise, (IAdviseSink*, DWORD*))
    NOT_IMPLEMENTED(Unadvise, (DWORD))
    NOT_IMPLEMENTED(EnumAdvise, (IEnumSTATDATA**))
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override {
        // The flags ask the container to set the client site before anything else, which
        // activation depends on, and to keep the control active whenever it is visible.
        if (!status) return E_POINTER;
        *status = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT;
        return S_OK;
    }
    NOT_IMPLEMENTED(SetColorScheme, (LOGPALETTE*))

    // IOleWindow
    STDMETHODIMP GetWindow(HWND* window) override {
        // While the control is inactive the caller gets a null window together with E_FAIL.
        if (!window) return E_POINTER;
        *window = window_;
        return window_ ? S_OK : E_FAIL;
    }
    NOT_IMPLEMENTED(ContextSensitiveHelp, (BOOL))

    // IOleInPlaceObject
    STDMETHODIMP InPlaceDeactivate() override {
        // Close and FinalRelease both come here. This check makes the second call harmless, so the
        // site is told at most once for each activation.
        if (!window_) return S_OK;
        KillTimer(window_, kCommandTimer);
        DestroyWindow(window_);
        // Cleared before the site is told: if the site calls back from OnInPlaceDeactivate,
        // GetWindow already reports no window and a nested deactivation stops at the check above.
        // pending_ is kept, so a later activation can go on with it.
        window_ = nullptr;
        if (SkipsOnInPlaceDeactivate()) return S_OK;
        if (auto site = site_.As<IOleInPlaceSite>()) site->OnInPlaceDeactivate();
        return S_OK;
    }
    STDMETHODIMP UIDeactivate() override { return S_OK; }
    STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT) override {
        // MoveWindow wants a width and a height, not the far corner: left 10 and right 110 give a
        // width of 100. The clip rectangle is ignored, and before activation the call has no
        // effect.
        if (window_ && position) {
            MoveWindow(window_, position->left, position->top, position->right - position->left,
                       position->bottom - position->top, TRUE);
        }
        return S_OK;
    }
    NOT_IMPLEMENTED(ReactivateAndUndo, ())

    // IOleInPlaceActiveObject: the container's forwarded input arrives here.
    STDMETHODIMP TranslateAccelerator(LPMSG message) override {
        // S_FALSE says that the key was not used, so the container goes on with its own handling.
        // A Tab key press is recorded as "accelerator 256 9" (WM_KEYDOWN, VK_TAB).
        if (message) Record("accelerator " + std::to_string(message->message) + " " + std::to_string(message->wParam));
        return S_FALSE;
    }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }

    // IProvideClassInfo2: the real control's class description and source interface.
    STDMETHODIMP GetClassInfo(ITypeInfo** info) override {
        // Reads the description from the registered SHDocVw type library, so it fails where that
        // library is not registered. The result is set to null first and stays so on that path.
        if (!info) return E_POINTER;
        *info = nullptr;
        com::ComPtr<ITypeLib> library;
        const HRESULT hr = LoadRegTypeLib(LIBID_SHDocVw, 1, 1, 0, library.Put());
        return FAILED(hr) ? hr : library->GetTypeInfoOfGuid(CLSID_WebBrowser, info);
    }
    STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override {
        if (!guid) return E_POINTER;
        // The only kind defined for this method. The answer below is the same interface id that
        // events_ was built with, so a container can use it to find that connection point.
        if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
        *guid = DIID_DWebBrowserEvents2;
        return S_OK;
    }

protected:
    HRESULT FinalConstruct() override {
        Record("create");
        return S_OK;
    }
    void FinalRelease() override {
        // The order matters. The window goes first because WindowProc holds a plain pointer to
        // this object, and while site_ is still set so that the site can be told. The sinks and
        // the site follow, and "release" is recorded once all of them are gone.
        InPlaceDeactivate();
        events_.DisconnectAll();
        site_.Reset();
        Record("release");
    }
    HRESULT QueryOwnInterface(REFIID iid, void** out) override {
        // These four interfaces derive from one another in a single line, so one pointer serves
        // them all. IOleWindow, further down, is a base of two of the inherited interfaces;
        // IOleInPlaceObject is the one chosen for it.
        if (IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IWebBrowser) ||
            IsEqualIID(iid, IID_IWebBrowserApp) || IsEqualIID(iid, IID_IWebBrowser2)) {
            *out = static_cast<IWebBrowser2*>(this);
        } else if (IsEqualIID(iid, IID_IOleObject)) {
            *out = static_cast<IOleObject*>(this);
        } else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceObject)) {
            *out = static_cast<IOleInPlaceObject*>(this);
        } else if (IsEqualIID(iid, IID_IOleInPlaceActiveObject)) {
            *out = static_cast<IOleInPlaceActiveObject*>(this);
        } else if (IsEqualIID(iid, IID_IProvideClassInfo) || IsEqualIID(iid, IID_IProvideClassInfo2)) {
            *out = static_cast<IProvideClassInfo2*>(this);
        } else if (IsEqualIID(iid, IID_IConnectionPointContainer)) {
            *out = static_cast<IConnectionPointContainer*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        // The pointer handed out carries a reference that the caller must release.
        AddRef();
        return S_OK;
    }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // Null for the messages that arrive during CreateWindowExA, before ActivateInPlace stores
        // the pointer. Those get the default handling.
        auto* self = reinterpret_cast<StandInBrowser*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self) {
            switch (message) {
            case kCompleteNavigation:
                self->CompleteNext();
                return 0;
            case WM_TIMER:
                self->TakeCommands();
                return 0;
            case WM_PAINT:
                self->Paint(window);
                return 0;
            default:
                break;
            }
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }

    HRESULT ActivateInPlace(HWND parent, LPCRECT position) {
        // Activating again succeeds without a second window, a second OnInPlaceActivate or another
        // "activate" record.
        if (window_) return S_OK;
        auto site = site_.As<IOleInPlaceSite>();
        // Compared with S_OK on purpose: a site refuses with S_FALSE, which SUCCEEDED would
        // accept.
        if (!site || site->CanInPlaceActivate() != S_OK) return E_UNEXPECTED;
        site->OnInPlaceActivate();
        com::ComPtr<IOleInPlaceFrame> frame;
        com::ComPtr<IOleInPlaceUIWindow> document;
        // The caller's position is the starting value; the site's GetWindowContext can replace it.
        RECT where = position ? *position : RECT{0, 0, 0, 0};
        RECT clip = where;
        OLEINPLACEFRAMEINFO info = {};
        // The size must be filled in before the call, as the site may check it.
        info.cb = sizeof info;
        site->GetWindowContext(frame.Put(), document.Put(), &where, &clip, &info);
        HWND host = parent;
        // A container may pass no parent window with the verb; the site's own window is used then.
        if (!host) site->GetWindow(&host);

        // Runs at the first activation only and registers the class once for as long as the DLL
        // stays loaded. DllMain unregisters it under the same name, so the two strings must stay
        // equal.
        static const ATOM windowClass = [] {
            WNDCLASSA description = {};
            description.lpfnWndProc = &StandInBrowser::WindowProc;
            description.hInstance = com::Module::Instance();
            description.hCursor = LoadCursorA(nullptr, IDC_ARROW);
            description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
            description.lpszClassName = "VlnStandInBrowser";
            return RegisterClassA(&description);
        }();
        window_ = CreateWindowExA(0, MAKEINTATOM(windowClass), "Stand-in browser", WS_CHILD | WS_VISIBLE, where.left,
                                  where.top, where.right - where.left, where.bottom - where.top, host, nullptr,
                                  com::Module::Instance(), nullptr);
        if (!window_) return HRESULT_FROM_WIN32(GetLastError());
        // A plain pointer that holds no reference: the window must be destroyed before the object
        // is, which FinalRelease sees to.
        SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // The timer belongs to the window, so commands are taken only while the control is active.
        SetTimer(window_, kCommandTimer, 100, nullptr);
        // Gives the frame the IOleInPlaceActiveObject through which it can forward keys to
        // TranslateAccelerator.
        if (frame) frame->SetActiveObject(this, L"Stand-in browser");
        Record("activate");
        // Begin posts nothing while there is no window, so an address queued before activation
        // gets its message here.
        if (!pending_.empty()) PostMessageA(window_, kCompleteNavigation, 0, 0);
        return S_OK;
    }

    // A navigation completes later, as in a real browser.
    void Begin(const std::string& address) {
        // Posting instead of calling Complete lets Navigate return to the container before the
        // event arrives. Without a window the address just waits in the queue.
        pending_.push_back(address);
        if (window_) PostMessageA(window_, kCompleteNavigation, 0, 0);
    }

    void CompleteNext() {
        if (pending_.empty()) return;
        const std::string address = pending_.front();
        // Taken off the queue before the event is raised, since a sink may navigate again from its
        // handler. If it asks for b while a completes, the queue holds only b, and the message
        // Begin posted for b completes that one next.
        pending_.pop_front();
        Complete(address);
    }

    void Complete(const std::string& address) {
        // Set before the event, so a sink that reads get_LocationURL in its handler sees the new
        // address. The "complete" command calls this method directly and leaves pending_ alone.
        location_ = address;
        Record("complete " + address);
        if (window_) InvalidateRect(window_, nullptr, TRUE);
        // The control keeps itself alive while its sinks run.
        const com::ComPtr<IUnknown> self(ControllingUnknown());
        VARIANT url;
        VariantInit(&url);
        V_VT(&url) = VT_BSTR;
        V_BSTR(&url) = SysAllocString(win::ToWide(address).c_str());
        // DISPPARAMS lists arguments from last to first: index 0 is the URL, the event's second
        // parameter, and index 1 the dispatch of the frame, its first.
        VARIANTARG arguments[2];
        V_VT(&arguments[0]) = VT_VARIANT | VT_BYREF;
        V_VARIANTREF(&arguments[0]) = &url;
        V_VT(&arguments[1]) = VT_DISPATCH;
        // No reference is added for this argument and none is released: the caller owns it, and
        // the object outlives the calls.
        V_DISPATCH(&arguments[1]) = static_cast<IWebBrowser2*>(this);
        DISPPARAMS parameters = {arguments, nullptr, 2, 0};
        for (const auto& sink : events_.Sinks()) {
            // Sinks that do not offer IDispatch are passed over, and the result of a call is
            // ignored, so one failing sink does not keep the event from the next.
            if (auto dispatch = sink.As<IDispatch>()) {
                dispatch->Invoke(kNavigateComplete2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters,
                                 nullptr, nullptr, nullptr);
            }
        }
        // Only now, as the sinks got a pointer to this VARIANT. The arguments array owns nothing
        // and needs no clearing.
        VariantClear(&url);
    }

    void TakeCommands() {
        const std::string folder = Folder();
        if (folder.empty()) return;
        const std::string commands = folder + "\\commands.txt";
        const std::string taken = folder + "\\commands.taken";
        // Renaming claims the file in one step, so the test can put the next commands.txt in place
        // while this one is being read. On most ticks there is no such file, the move fails and
        // nothing happens.
        if (!MoveFileExA(commands.c_str(), taken.c_str(), MOVEFILE_REPLACE_EXISTING)) return;
        std::ifstream file(taken);
        std::string line;
        std::vector<std::string> lines;
        while (std::getline(file, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) lines.push_back(line);
        }
        file.close();
        DeleteFileA(taken.c_str());
        // Runs only after the file is read, closed and deleted: a command calls into the
        // container, and if messages are dispatched there, the timer can bring a nested
        // TakeCommands that needs the same file name.
        for (const std::string& command : lines) Run(command);
    }

    void Run(const std::string& command) {
        // Splits at the first blank only: "hwnd 1234" gives "hwnd" and "1234", while an argument
        // with blanks of its own stays whole. Without a blank the verb is the entire line and the
        // argument is empty.
        const size_t blank = command.find(' ');
        const std::string verb = command.substr(0, blank);
        const std::string argument = blank == std::string::npos ? "" : command.substr(blank + 1);
        // Handled before the external object is looked up, because it needs none and must work for
        // containers that offer none.
        if (verb == "complete") {
            Complete(argument);
            return;
        }
        com::ComPtr<IDispatch> external = External();
        if (!external) {
            Record("no-external");
            return;
        }
        if (verb == "hwnd") {
            VARIANT value;
            V_VT(&value) = VT_I4;
            V_I4(&value) = std::stol(argument);
            // A property put must name its value argument DISPID_PROPERTYPUT, hence one argument
            // and one named argument in the line below.
            DISPID put = DISPID_PROPERTYPUT;
            DISPPARAMS parameters = {&value, &put, 1, 1};
            Record("hwnd-put " + Hex(Call(external.Get(), L"HWND", DISPATCH_PROPERTYPUT, &parameters, nullptr)));
        } else if (verb == "readhwnd") {
            VARIANT result;
            VariantInit(&result);
            DISPPARAMS none = {nullptr, nullptr, 0, 0};
            const HRESULT hr = Call(external.Get(), L"HWND", DISPATCH_PROPERTYGET, &none, &result);
            // A VT_I4 of 1234 is recorded as "hwnd=1234"; a failed read as "hwnd-get" with the
            // HRESULT.
            Record(SUCCEEDED(hr) ? "hwnd=" + Narrow(&result) : "hwnd-get " + Hex(hr));
            VariantClear(&result);
        } else if (verb == "doevent") {
            VARIANT value;
            V_VT(&value) = VT_I2;
            V_I2(&value) = static_cast<SHORT>(std::stoi(argument));
            DISPPARAMS parameters = {&value, nullptr, 1, 0};
            Record("doevent " + argument + " " +
                   Hex(Call(external.Get(), L"DoEvent", DISPATCH_METHOD, &parameters, nullptr)));
        }
    }

    com::ComPtr<IDispatch> External() const {
        // Stays null when there is no site, when the site has no IDocHostUIHandler, or when the
        // handler supplies no object. Run looks it up anew for each command, so a change of site
        // takes effect at once.
        com::ComPtr<IDispatch> external;
        if (auto handler = site_.As<IDocHostUIHandler>()) handler->GetExternal(external.Put());
        return external;
    }

    // Binds late, as script does: the name is turned into a dispatch id first, then invoked. If
    // the object does not know the name, that HRESULT is what ends up in the log.
    static HRESULT Call(IDispatch* object, const wchar_t* name, WORD kind, DISPPARAMS* parameters, VARIANT* result) {
        DISPID id = 0;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr)) return hr;
        return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, parameters, result, nullptr, nullptr);
    }

    void Paint(HWND window) {
        PAINTSTRUCT paint;
        // BeginPaint also marks the window as painted; without it Windows would keep sending
        // WM_PAINT.
        HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        InflateRect(&area, -16, -16);
        const std::string text = "Stand-in browser control (tests only)\n\nPage: " + location_;
        SetBkMode(dc, TRANSPARENT);
        // DT_NOPREFIX keeps an '&' in the URL visible; otherwise DrawText would drop it and
        // underline the next character, as in "?x=1&y=2".
        DrawTextA(dc, text.c_str(), -1, &area, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
        EndPaint(window, &paint);
    }

    com::ConnectionPoint events_;
    com::ComPtr<IOleClientSite> site_;
    // Null exactly while the control is inactive; the other methods use it as the test for that.
    HWND window_ = nullptr;
    std::string location_;
    // Addresses asked for but not yet completed, oldest first.
    std::deque<std::string> pending_;
};

// The CLSID appears twice, in binary and as text, and both must name the same class. "Apartment"
// has COM make the calls to an object on the thread that created it, which is why the class needs
// no locks.
const com::ClassEntry kClasses[] = {
    {&CLSID_StandInBrowser, &com::CreateInstance<StandInBrowser>,
     {L"{4C3B9F52-6A1E-4D7B-9E0F-2B8D5A7C1E36}", L"VlnTest.StandInBrowser", L"VlnTest.StandInBrowser.1",
      L"Stand-in browser control", L"Apartment", nullptr, L"InprocServer32"}},
};

// Built at the first call and shared by the class object and registration entry points below.
com::ClassTable& Classes() {
    static com::ClassTable table(kClasses, std::size(kClasses));
    return table;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    // The window class points into this DLL: it must not outlive an unload (a later
    // load registers it again).
    if (reason == DLL_PROCESS_DETACH) UnregisterClassA("VlnStandInBrowser", instance);
    return TRUE;
}

// S_FALSE keeps the DLL loaded while the module's lock count is not zero.
STDAPI DllCanUnloadNow() { return com::Module::LockCount() == 0 ? S_OK : S_FALSE; }
STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) { return Classes().GetClassObject(clsid, iid, out); }
// Registers the class under the path this DLL was loaded from, so moving the file means
// registering it again.
STDAPI DllRegisterServer() { return Classes().RegisterClasses(com::Module::FilePath()); }
STDAPI DllUnregisterServer() { return Classes().UnregisterClasses(); }
