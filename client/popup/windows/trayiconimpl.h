// A window's icon in the notification area, with a right-click menu and a double-click
// default command. T is the window class that mixes this in: it gives the window handle
// (Handle()) and chains its messages through HandleTrayMessage.
#pragma once

#include "SafeString.h"

#include <windows.h>
#include <shellapi.h>

template <class T>
class CTrayIconImpl {
public:
    CTrayIconImpl() : callbackMessage_(RegisterWindowMessageA("WM_TRAYICON")) {
        ZeroMemory(&data_, sizeof data_);
        data_.cbSize = NOTIFYICONDATAA_V2_SIZE;  // the shell 5.0 layout, without the item GUID
    }
    virtual ~CTrayIconImpl() { RemoveIcon(); }
    CTrayIconImpl(const CTrayIconImpl&) = delete;
    CTrayIconImpl& operator=(const CTrayIconImpl&) = delete;

    // Adds the icon; the tip is cut to 127 characters. Answers whether the shell took it.
    bool InstallIcon(const char* tip, HICON icon, UINT id) {
        data_.hWnd = static_cast<T*>(this)->Handle();
        data_.uID = id;
        data_.hIcon = icon;
        data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data_.uCallbackMessage = callbackMessage_;
        SafeStrCopy(data_.szTip, sizeof data_.szTip, tip ? tip : "");
        installed_ = Shell_NotifyIconA(NIM_ADD, &data_) != FALSE;
        return installed_;
    }

    bool RemoveIcon() {
        if (!installed_) return false;
        data_.uFlags = 0;
        installed_ = false;
        return Shell_NotifyIconA(NIM_DELETE, &data_) != FALSE;
    }

    bool IsIconInstalled() const { return installed_; }
    const char* TrayTip() const { return data_.szTip; }
    UINT TrayCallbackMessage() const { return callbackMessage_; }
    // The command of the double click and the menu's bold item; 0: the menu's first item.
    void SetDefaultTrayCommand(UINT command) { defaultCommand_ = command; }

    // Called with the menu's popup before it is shown.
    virtual void PrepareTrayMenu(HMENU menu) {}

    // Part of T's message handling: answers true for the icon's callback message.
    bool HandleTrayMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        if (message != callbackMessage_) return false;
        result = 0;
        if (wParam != data_.uID) return true;
        const UINT mouse = static_cast<UINT>(LOWORD(lParam));
        if (mouse == WM_RBUTTONUP) {
            ShowTrayMenu();
        } else if (mouse == WM_LBUTTONDBLCLK) {
            SendDefaultCommand();
        }
        return true;
    }

private:
    HWND Window() { return static_cast<T*>(this)->Handle(); }

    void ShowTrayMenu() {
        HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(data_.uID));
        if (!menu) return;
        HMENU popup = GetSubMenu(menu, 0);
        if (popup) {
            PrepareTrayMenu(popup);
            POINT cursor;
            GetCursorPos(&cursor);
            SetForegroundWindow(Window());
            if (defaultCommand_)
                SetMenuDefaultItem(popup, defaultCommand_, FALSE);
            else
                SetMenuDefaultItem(popup, 0, TRUE);
            TrackPopupMenu(popup, 0, cursor.x, cursor.y, 0, Window(), nullptr);
            // Lets the menu close when the user clicks elsewhere (the owner is not the
            // foreground window's thread's active window otherwise).
            PostMessageA(Window(), WM_NULL, 0, 0);
        }
        DestroyMenu(menu);
    }

    void SendDefaultCommand() {
        SetForegroundWindow(Window());
        HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(data_.uID));
        if (!menu) return;
        if (HMENU popup = GetSubMenu(menu, 0)) {
            const UINT command = defaultCommand_ ? defaultCommand_ : GetMenuItemID(popup, 0);
            SendMessageA(Window(), WM_COMMAND, command, 0);
        }
        DestroyMenu(menu);
    }

    UINT callbackMessage_;
    NOTIFYICONDATAA data_;
    bool installed_ = false;
    UINT defaultCommand_ = 0;
};
