#include "popup.h"

#include "resource.h"

#include <com/Module.h>
#include <com/Registration.h>
#include <win/RegistryKey.h>

#include <iterator>
#include <string>

CPopup::CPopup() : events_(static_cast<IConnectionPointContainer*>(this), DIID__IPopupEvents) {
    AddConnectionPoint(&events_);
}

STDMETHODIMP CPopup::get_HWND(LONG* value) {
    if (!value) return E_POINTER;
    *value = windowHandle_;
    return S_OK;
}

STDMETHODIMP CPopup::put_HWND(LONG value) {
    windowHandle_ = value;
    return S_OK;
}

STDMETHODIMP CPopup::DoEvent(SHORT eventId) {
    if (eventId != kRestartEvent) return S_OK;
    // The sinks may release this object; it stays alive until the event is through.
    const com::ComPtr<IUnknown> self(ControllingUnknown());
    events_.FireDispatch(kOnRestart);

    // Only a window of this process: a page must not make the client post commands to
    // other programs' windows.
    HWND window = reinterpret_cast<HWND>(static_cast<LONG_PTR>(windowHandle_));
    DWORD process = 0;
    if (windowHandle_ != 0 && IsWindow(window) && GetWindowThreadProcessId(window, &process) &&
        process == GetCurrentProcessId()) {
        PostMessageA(window, WM_COMMAND, ID_CLOSE_WINDOW, 0);
    }
    return S_OK;
}

STDMETHODIMP CPopup::SetSite(IUnknown* site) {
    site_ = com::ComPtr<IUnknown>(site);
    return S_OK;
}

STDMETHODIMP CPopup::GetSite(REFIID iid, void** site) {
    if (!site) return E_POINTER;
    *site = nullptr;
    if (!site_) return E_FAIL;
    return site_->QueryInterface(iid, site);
}

HRESULT CPopup::QueryExtraInterface(REFIID iid, void** out) {
    if (IsEqualIID(iid, IID_IConnectionPointContainer)) {
        *out = static_cast<IConnectionPointContainer*>(this);
    } else if (IsEqualIID(iid, IID_IObjectWithSite)) {
        *out = static_cast<IObjectWithSite*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

void CPopup::FinalRelease() {
    events_.DisconnectAll();
    site_.Reset();
    AutomationObject::FinalRelease();
}

namespace {

const wchar_t kClassId[] = L"{FB39E658-0F06-474F-B76F-6C48745CC2F9}";
const wchar_t kAppId[] = L"{F9E0AA7D-0F44-4F14-BB35-6422D96CC352}";

const com::ClassEntry kServerClasses[] = {
    {&CLSID_Popup, &com::CreateInstance<CPopup>,
     {kClassId, L"Velmora.Popup", L"Velmora.Popup.1", L"Popup Class", nullptr,
      L"{7E27C2C9-9B56-4E2D-AF3A-F9A00867FE4A}", L"LocalServer32"}},
};

const wchar_t kLibraryVersionKey[] = L"TypeLib\\{7E27C2C9-9B56-4E2D-AF3A-F9A00867FE4A}\\1.0";
// The type library is registered for its own locale (0x409). The proxies of IPopup look
// it up for the neutral locale, which finds nothing under Wine: the program file is
// also named for the neutral locale, so IPopup works across processes.
std::wstring NeutralLocaleKey() {
    return std::wstring(kLibraryVersionKey) + L"\\0\\" + com::TypeLibraryPlatform();
}

// The command COM runs to start the server. A path with blanks is quoted, so that it
// cannot be read as a shorter program path followed by arguments.
std::wstring ServerCommand(const std::wstring& path) {
    return path.find(L' ') == std::wstring::npos ? path : L"\"" + path + L"\"";
}

}  // namespace

const com::ClassEntry* ServerClasses(size_t* count) {
    *count = std::size(kServerClasses);
    return kServerClasses;
}

HRESULT RegisterServer() {
    const std::wstring& path = com::Module::FilePath();
    HRESULT hr = com::RegisterClassEntries(kServerClasses[0].registration, ServerCommand(path));
    if (FAILED(hr)) return hr;
    win::UniqueKey classKey;
    const LONG error =
        win::OpenKey(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kClassId, KEY_SET_VALUE, classKey);
    hr = com::FromRegistryError(error == ERROR_SUCCESS ? win::SetString(classKey.Get(), L"AppID", kAppId) : error);
    if (FAILED(hr)) return hr;
    hr = com::RegisterModuleTypeLibrary(path);
    if (FAILED(hr)) return hr;
    return com::FromRegistryError(win::CreateKeyWithDefault(HKEY_CLASSES_ROOT, NeutralLocaleKey(), path));
}

HRESULT UnregisterServer() {
    const HRESULT classes = com::UnregisterClassEntries(kServerClasses[0].registration);
    win::DeleteTree(HKEY_CLASSES_ROOT, std::wstring(kLibraryVersionKey) + L"\\0");
    const HRESULT typeLibrary = com::UnregisterModuleTypeLibrary(com::Module::FilePath());
    return FAILED(classes) ? classes : typeLibrary;
}
