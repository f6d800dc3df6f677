/*
 * Hosts one control inside a window by splitting the work between the window, which creates, sizes
 * and tears down the control, and a reference-counted site object, which answers the control's
 * callbacks. WM_CREATE makes the site and then the control, whose in-place activation calls back
 * into the site, and the site keeps the in-place object that resizing and teardown later use. The
 * control may hold references to the site, so the site can outlive the window object and is told
 * when its host goes. Teardown runs at WM_DESTROY and again from the destructor, where it finds
 * nothing left to do.
 */
#include "AxHostWindow.h"

#include <win/Text.h>

#include <exdisp.h>
#include <mshtmhst.h>
#include <ocidl.h>
#include <oleauto.h>

#include <new>
#include <string>

namespace ui {

// The container side of the hosted control: client site, in-place site and frame,
// and the document host's UI handler that gives the pages their external object.
// Reference counted; the host holds one reference and detaches it when it goes.
class AxSite final : public IOleClientSite,
                     public IOleInPlaceSite,
                     public IOleInPlaceFrame,
                     public IDocHostUIHandler {
public:
    explicit AxSite(HWND host) : host_(host) {}

    // A control may still hold the site after the host has gone. With the window handle cleared,
    // GetWindow then answers E_FAIL and CanInPlaceActivate S_FALSE instead of handing out a dead
    // window.
    void Detach() {
        host_ = nullptr;
        external_.Reset();
        ReleaseControl();
    }
    // Drops every reference the site took to the control (its in-place and active
    // object), so that the control goes when the host lets it go.
    void ReleaseControl() {
        inPlace_.Reset();
        active_.Reset();
        control_ = nullptr;
    }
    void SetExternal(IDispatch* external) { external_ = com::ComPtr<IDispatch>(external); }
    IOleInPlaceObject* InPlaceObject() const { return inPlace_.Get(); }
    IOleInPlaceActiveObject* ActiveObject() const { return active_.Get(); }
    void SetControl(IUnknown* control) { control_ = control; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // IUnknown must give the same pointer on each request, since COM compares identities by
        // it, so it always goes through IOleClientSite. IOleWindow is a base of both the in-place
        // site and the frame, and a direct cast to it would be ambiguous; the in-place site is the
        // branch chosen.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite)) {
            *out = static_cast<IOleClientSite*>(this);
        } else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceSite)) {
            *out = static_cast<IOleInPlaceSite*>(this);
        } else if (IsEqualIID(iid, IID_IOleInPlaceUIWindow) || IsEqualIID(iid, IID_IOleInPlaceFrame)) {
            *out = static_cast<IOleInPlaceFrame*>(this);
        } else if (IsEqualIID(iid, IID_IDocHostUIHandler)) {
            *out = static_cast<IDocHostUIHandler*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // The count starts at 1, the creator's own reference, which the host gives back in its
    // destructor. The private destructor leaves Release as the way to destroy a site.
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG count = InterlockedDecrement(&references_);
        if (count == 0) delete this;
        return static_cast<ULONG>(count);
    }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return S_OK; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
        if (moniker) *moniker = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer** container) override {
        if (container) *container = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (through both the in-place site and the frame)
    STDMETHODIMP GetWindow(HWND* window) override {
        if (!window) return E_POINTER;
        *window = host_;
        return host_ ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return host_ ? S_OK : S_FALSE; }
    // Runs inside the DoVerb call of CreateControl, so SetControl must have been called before it.
    // If the query fails, inPlace_ stays empty and FitControl does nothing.
    STDMETHODIMP OnInPlaceActivate() override {
        if (control_) control_->QueryInterface(IID_IOleInPlaceObject, inPlace_.PutVoid());
        return S_OK;
    }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
        if (!frame || !document || !position || !clip || !info) return E_POINTER;
        *frame = static_cast<IOleInPlaceFrame*>(this);
        // Frame and document are the same object here, but the caller releases each pointer
        // separately, so each takes its own reference.
        AddRef();
        *document = static_cast<IOleInPlaceFrame*>(this);
        AddRef();
        GetClientRect(host_, position);
        *clip = *position;
        info->fMDIApp = FALSE;
        info->hwndFrame = host_ ? GetAncestor(host_, GA_ROOT) : nullptr;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return S_OK; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override {
        inPlace_.Reset();
        return S_OK;
    }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override {
        if (inPlace_) inPlace_->UIDeactivate();
        return S_OK;
    }
    STDMETHODIMP OnPosRectChange(LPCRECT position) override {
        if (inPlace_ && position) inPlace_->SetObjectRects(position, position);
        return S_OK;
    }

    // IOleInPlaceUIWindow
    STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* active, LPCOLESTR) override {
        active_ = com::ComPtr<IOleInPlaceActiveObject>(active);
        return S_OK;
    }

    // IOleInPlaceFrame
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    // Also IDocHostUIHandler::EnableModeless.
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    // S_FALSE tells the control that the frame did not use the key, so the control goes on
    // handling it. The overload with a GUID further down gives the same answer for the document
    // host.
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IDocHostUIHandler: the defaults of a plain container, and the external object.
    STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override { return S_FALSE; }
    STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
        if (!info) return E_POINTER;
        info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER;
        info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
        return S_OK;
    }
    STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                        IOleInPlaceUIWindow*) override {
        return S_FALSE;
    }
    STDMETHODIMP HideUI() override { return S_OK; }
    STDMETHODIMP UpdateUI() override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(LPMSG, const GUID*, DWORD) override { return S_FALSE; }
    STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD) override {
        if (key) *key = nullptr;
        return S_FALSE;
    }
    STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget** target) override {
        if (target) *target = nullptr;
        return E_NOTIMPL;
    }
    // The caller receives its own reference and must release it. Without an external object the
    // answer is S_FALSE with a null pointer.
    STDMETHODIMP GetExternal(IDispatch** external) override {
        if (!external) return E_POINTER;
        *external = external_.Get();
        if (!*external) return S_FALSE;
        (*external)->AddRef();
        return S_OK;
    }
    STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR* translated) override {
        if (translated) *translated = nullptr;
        return S_FALSE;
    }
    STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** filtered) override {
        if (filtered) *filtered = nullptr;
        return S_FALSE;
    }

private:
    ~AxSite() = default;

    LONG references_ = 1;
    HWND host_;
    IUnknown* control_ = nullptr;  // not owned: the host holds the control
    com::ComPtr<IDispatch> external_;
    com::ComPtr<IOleInPlaceObject> inPlace_;
    com::ComPtr<IOleInPlaceActiveObject> active_;
};

namespace {
// Create passes the address of this constant as the class key; its value is not read here.
const char hostClassKey = 0;
}

AxHostWindow::AxHostWindow() = default;

AxHostWindow::~AxHostWindow() {
    DestroyControl();
    if (site_) {
        site_->Detach();
        site_->Release();
    }
}

HWND AxHostWindow::Create(HWND parent, const RECT* rect, const char* text, DWORD style, DWORD exStyle, UINT id) {
    WindowClass windowClass;
    // Windows takes a system colour as a class brush when it is given as index plus one, so that
    // index 0 differs from a null brush: COLOR_WINDOW is 5 and 6 is passed.
    windowClass.background = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    return CreateWindowOfClass(&hostClassKey, windowClass, parent, rect, text, style, exStyle,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)));
}

HRESULT AxHostWindow::QueryControl(REFIID iid, void** out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    return control_ ? control_->QueryInterface(iid, out) : E_NOINTERFACE;
}

// The site exists only once WM_CREATE has been handled, so a call before Create has no effect.
void AxHostWindow::SetExternalDispatch(IDispatch* external) {
    if (site_) site_->SetExternal(external);
}

// A failure after control_ is set leaves a half-built control, which the WM_CREATE handler removes
// with DestroyControl. For "about:blank" the first character is not a brace, so the class stays
// WebBrowser and the text is opened at the end.
HRESULT AxHostWindow::CreateControl(const char* text) {
    if (!text || !*text) return E_INVALIDARG;
    const std::wstring wide = win::ToWide(text);
    CLSID clsid = CLSID_WebBrowser;
    const bool isAddress = text[0] != '{';
    if (!isAddress) {
        const HRESULT hr = CLSIDFromString(const_cast<wchar_t*>(wide.c_str()), &clsid);
        if (FAILED(hr)) return hr;
    }
    com::ComPtr<IUnknown> control;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IUnknown, control.PutVoid());
    if (FAILED(hr)) return hr;
    com::ComPtr<IOleObject> object = control.As<IOleObject>();
    if (!object) return E_NOINTERFACE;

    site_->SetControl(control.Get());
    control_ = control;
    DWORD status = 0;
    object->GetMiscStatus(DVASPECT_CONTENT, &status);
    // Some controls read properties from their site while initialising and ask for it first
    // through this flag. If GetMiscStatus fails, status stays 0 and the site is set after InitNew.
    const bool siteFirst = (status & OLEMISC_SETCLIENTSITEFIRST) != 0;
    if (siteFirst) object->SetClientSite(site_);
    if (auto init = control.As<IPersistStreamInit>()) init->InitNew();
    if (!siteFirst) object->SetClientSite(site_);

    RECT client;
    GetClientRect(Handle(), &client);
    hr = object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, Handle(), &client);
    if (FAILED(hr)) return hr;

    if (isAddress) {
        if (auto browser = control.As<IWebBrowser2>()) {
            // Navigate expects a length-prefixed BSTR, which the caller still owns afterwards. Its
            // result is not checked: S_OK from this method means that the control exists, not that
            // the page opened.
            BSTR address = SysAllocString(wide.c_str());
            browser->Navigate(address, nullptr, nullptr, nullptr, nullptr);
            SysFreeString(address);
        }
    }
    return S_OK;
}

// Deactivation and Close come while the site is still connected, because the control calls back
// into it. SetClientSite(nullptr) then makes the control drop its site, and the site's and host's
// own references go last.
void AxHostWindow::DestroyControl() {
    if (!control_) return;
    if (site_ && site_->InPlaceObject()) site_->InPlaceObject()->InPlaceDeactivate();
    if (auto object = control_.As<IOleObject>()) {
        object->Close(OLECLOSE_NOSAVE);
        object->SetClientSite(nullptr);
    }
    if (site_) site_->ReleaseControl();
    control_.Reset();
    uiActive_ = false;
}

void AxHostWindow::FitControl() {
    if (!site_ || !site_->InPlaceObject()) return;
    RECT client;
    GetClientRect(Handle(), &client);
    site_->InPlaceObject()->SetObjectRects(&client, &client);
}

bool AxHostWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_CREATE: {
        if (!site_) site_ = new (std::nothrow) AxSite(Handle());
        const auto* created = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // A failed control does not fail the window: result stays 0, creation continues, and the
        // caller learns the reason from ControlCreationResult.
        creationResult_ = site_ ? CreateControl(created->lpszName) : E_OUTOFMEMORY;
        if (FAILED(creationResult_)) DestroyControl();
        result = 0;
        return true;
    }
    case WM_SIZE:
        FitControl();
        return false;
    case WM_SETFOCUS:
        if (!uiActive_) {
            if (auto object = control_.As<IOleObject>()) {
                RECT client;
                GetClientRect(Handle(), &client);
                // The flag is set only on success, so a refused activation is tried again at the
                // next focus.
                uiActive_ = SUCCEEDED(object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, site_, 0, Handle(), &client));
            }
        }
        return false;
    case WM_FORWARDMSG: {
        auto* forwarded = reinterpret_cast<MSG*>(lParam);
        com::ComPtr<IOleInPlaceActiveObject> active(site_ ? site_->ActiveObject() : nullptr);
        if (!active) active = control_.As<IOleInPlaceActiveObject>();
        // Compared with S_OK rather than tested by SUCCEEDED, because S_FALSE is also a success
        // code and means that the key was not taken.
        result = (active && forwarded && active->TranslateAccelerator(forwarded) == S_OK) ? 1 : 0;
        return true;
    }
    case WM_DESTROY:
        // Child windows still exist during WM_DESTROY, so the control can close while its own
        // window is alive.
        DestroyControl();
        return false;
    default:
        return false;
    }
}

}  // namespace ui
