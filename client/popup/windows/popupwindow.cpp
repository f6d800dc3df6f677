#include "popupwindow.h"

#include "SafeString.h"
#include "VLPopupController.h"

#include <com/Bstr.h>
#include <com/Variant.h>
#include <win/Text.h>

#include <exdisp.h>

#include <cstdio>
#include <optional>
#include <string>

namespace {

void (*idleClock)(SYSTEMTIME*) = nullptr;

// Fixed ranges: the headers' WM_KEYLAST and WM_MOUSELAST move with the Windows version
// the build targets (WM_UNICHAR, horizontal wheel), and those messages are not activity.
constexpr UINT kFirstKeyboardMessage = 0x0100;  // WM_KEYDOWN
constexpr UINT kLastKeyboardMessage = 0x0108;
constexpr UINT kFirstMouseMessage = 0x0200;  // WM_MOUSEMOVE
constexpr UINT kLastMouseMessage = 0x020D;   // WM_XBUTTONDBLCLK

bool IsKeyboardMessage(UINT message) { return message >= kFirstKeyboardMessage && message <= kLastKeyboardMessage; }
bool IsMouseMessage(UINT message) { return message >= kFirstMouseMessage && message <= kLastMouseMessage; }

}  // namespace

void IdleClockNow(SYSTEMTIME* now) {
    if (idleClock)
        idleClock(now);
    else
        GetLocalTime(now);
}

void SetIdleClockForTesting(void (*clock)(SYSTEMTIME* now)) { idleClock = clock; }

CVLPopupView::CVLPopupView() { NoteActivity(); }

CVLPopupView::~CVLPopupView() {
    Disconnect();
    popup_.Reset();
}

bool CVLPopupView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == WM_CREATE) {
        // The host creates the control and opens the creation text first.
        AxHostWindow::HandleMessage(message, wParam, lParam, result);
        popup_.Reset();
        if (SUCCEEDED(CoCreateInstance(CLSID_Popup, nullptr, CLSCTX_ALL, IID_IPopup, popup_.PutVoid()))) {
            SetExternalDispatch(popup_.Get());
        }
        if (auto browser = Control<IWebBrowser2>()) Connect(browser.Get());
        result = 0;
        return true;
    }
    if (message == WM_DESTROY) {
        Disconnect();
        SetExternalDispatch(nullptr);
        popup_.Reset();
        AxHostWindow::HandleMessage(message, wParam, lParam, result);
        result = 0;
        return true;
    }
    return AxHostWindow::HandleMessage(message, wParam, lParam, result);
}

HRESULT CVLPopupView::Navigate(const char* address) {
    com::ComPtr<IWebBrowser2> browser;
    const HRESULT reached = QueryControl(IID_IWebBrowser2, browser.PutVoid());
    if (FAILED(reached)) return reached;
    com::Variant url = com::Variant::FromString(win::ToWide(address ? address : ""));
    com::Variant flags, target, postData, headers;
    const HRESULT hr = browser->Navigate2(&url, &flags, &target, &postData, &headers);
    if (FAILED(hr)) ui::DebugTrace("Failed to set URL\n");
    NoteActivity();
    return hr;
}

void CVLPopupView::Refresh() {
    com::ComPtr<IWebBrowser2> browser;
    if (FAILED(QueryControl(IID_IWebBrowser2, browser.PutVoid()))) return;
    if (FAILED(browser->Refresh())) ui::DebugTrace("Failed to refresh view\n");
    NoteActivity();
}

bool CVLPopupView::PreTranslateMessage(MSG* message) {
    const UINT id = message->message;
    if (!IsKeyboardMessage(id) && !IsMouseMessage(id)) return false;
    if (id != WM_MOUSEMOVE) {
        NoteActivity();
        char trace[96];
        snprintf(trace, sizeof trace, "activity at %d:%02d:%02d, message=%d\n", lastActivity_.wHour,
                 lastActivity_.wMinute, lastActivity_.wSecond, static_cast<int>(id));
        ui::DebugTrace(trace);
    }
    // No context menu: neither the right button nor its keyboard shortcut reaches the page.
    if (id == WM_RBUTTONDOWN || id == WM_RBUTTONDBLCLK) return true;
    if ((id == WM_KEYDOWN || id == WM_KEYUP || id == WM_SYSKEYDOWN || id == WM_SYSKEYUP) &&
        message->wParam == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000)) {
        return true;
    }
    return SendMessageA(Handle(), ui::WM_FORWARDMSG, 0, reinterpret_cast<LPARAM>(message)) != 0;
}

void CVLPopupView::OnEvent(DISPID id, DISPPARAMS* params) {
    if (id != kNavigateComplete2 || params->cArgs < 2) return;
    // The arguments arrive last first: the URL, then the frame's dispatch.
    VARIANT* frame = &params->rgvarg[1];
    OnNavigateComplete2(V_VT(frame) == VT_DISPATCH ? V_DISPATCH(frame) : nullptr, &params->rgvarg[0]);
}

void CVLPopupView::OnNavigateComplete2(IDispatch*, VARIANT* url) {
    com::Variant text;
    if (FAILED(text.CopyFrom(*url)) || FAILED(VariantChangeType(&text, &text, 0, VT_BSTR))) return;
    // An address that the code page cannot carry is kept as no known page, never as a
    // look-alike that could pass for a page of the server (a full-width colon or
    // solidus turned into ":" or "/"): a notification then opens the popup page.
    const std::optional<std::string> address = win::ToMultiByteExact(com::View(V_BSTR(&text)));
    if (!controller_) return;
    // The model keeps 2047 characters of it.
    controller_->GetModel().SetCurrentPage(address ? address->c_str() : "");
    controller_->NotifyPageChanged();
}
