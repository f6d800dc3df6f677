// A window that hosts one ActiveX control over its client area, as a document
// container does. The window text given at creation decides the control: a class id in
// braces creates that class; any other text creates the WebBrowser control and opens
// the text as its first address. The host activates the control in place, keeps it
// sized to the window, hands forwarded input messages (WM_FORWARDMSG) to the control's
// accelerator translation, and answers the pages of a browser control with an external
// object of the owner's choice.
#pragma once

#include "Window.h"

#include <com/ComPtr.h>

#include <oaidl.h>

namespace ui {

// wParam 0, lParam a MSG*: "translate this if it is yours"; answers nonzero when the
// control took the message.
constexpr UINT WM_FORWARDMSG = 0x037F;

class AxSite;

class AxHostWindow : public Window {
public:
    AxHostWindow();
    ~AxHostWindow() override;

    HWND Create(HWND parent, const RECT* rect, const char* text, DWORD style, DWORD exStyle, UINT id = 0);

    // The hosted control asked for an interface; E_NOINTERFACE without a control.
    HRESULT QueryControl(REFIID iid, void** out) const;
    template <class I>
    com::ComPtr<I> Control() const {
        com::ComPtr<I> control;
        QueryControl(__uuidof(I), control.PutVoid());
        return control;
    }
    // Why there is no control (S_OK when there is one).
    HRESULT ControlCreationResult() const { return creationResult_; }

    // The object that the control's pages reach as their external object (null: none).
    void SetExternalDispatch(IDispatch* external);

protected:
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    HRESULT CreateControl(const char* text);
    void DestroyControl();
    void FitControl();

    AxSite* site_ = nullptr;  // one reference, from construction to destruction
    com::ComPtr<IUnknown> control_;
    HRESULT creationResult_ = E_NOINTERFACE;
    bool uiActive_ = false;
};

}  // namespace ui
