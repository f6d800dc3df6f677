// The browser view: the main window's client area, hosting the WebBrowser control on
// which the ZTR server's pages are shown. A Popup object is the external object of
// every page; the view opens and refreshes addresses, records the user's last input for
// the main window's idle rule, keeps the context menu away from the browser, and after
// each completed navigation stores the page address and tells the controller.
#pragma once

#include "vlpopup.h"

#include <com/ComPtr.h>
#include <com/EventSink.h>
#include <ui/AxHostWindow.h>

#include <windows.h>

class VLPopupController;

// The local time as the idle rule sees it. Tests replace the clock (null restores the
// system's); the product always reads the system clock.
void IdleClockNow(SYSTEMTIME* now);
void SetIdleClockForTesting(void (*clock)(SYSTEMTIME* now));

class CVLPopupView : public ui::AxHostWindow, public com::EventSink {
public:
    static constexpr const wchar_t* kTitle = L"Velmora WebClient";
    static constexpr DISPID kNavigateComplete2 = 252;

    CVLPopupView();
    ~CVLPopupView() override;

    void SetController(VLPopupController* controller) { controller_ = controller; }

    // Opens `address` in the control; answers Navigate2's result, or the failure to
    // reach the control.
    HRESULT Navigate(const char* address);
    void Refresh();
    // The window title for the shown pages; the caller frees it.
    BSTR GetTitle() const { return SysAllocString(kTitle); }
    // Filters one message of the UI thread's loop; true when it is consumed.
    bool PreTranslateMessage(MSG* message);

    const SYSTEMTIME& LastActivity() const { return lastActivity_; }
    void SetLastActivity(const SYSTEMTIME& time) { lastActivity_ = time; }

    void OnNavigateComplete2(IDispatch* frame, VARIANT* url);

    // The object handed to the pages (null when it could not be created).
    IPopup* PopupObject() const { return popup_.Get(); }

protected:
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnEvent(DISPID id, DISPPARAMS* params) override;

private:
    void NoteActivity() { IdleClockNow(&lastActivity_); }

    SYSTEMTIME lastActivity_;
    com::ComPtr<IPopup> popup_;
    VLPopupController* controller_ = nullptr;
};
