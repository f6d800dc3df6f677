// The web client's main window. It stays hidden until the poll side reports new print
// jobs; then it opens the ZTR server's job-release page in the browser view, restores
// itself and comes to the foreground. It carries the tray icon, the menu, toolbar and
// status bar, runs the Preferences and About dialogs, hides itself after an hour
// without input, and drives the exit: unregistering the client and releasing the COM
// server's lock so that the program can end.
#pragma once

#include "IVLPopupListener.h"
#include "popupwindow.h"
#include "trayiconimpl.h"

#include <ui/MessageLoop.h>
#include <ui/Window.h>

#include <string>

class VLPopupController;

// Which page a notification opens, from the server URL and the page the view shows.
enum class NotificationPage { Popup, JobSelection, None };
NotificationPage DecideNotificationPage(const char* server, const char* currentPage);

// The server's popup page with its query: the location id (its first 255 characters,
// when set) and the client id, each form-encoded so that it reaches the server as one
// value. Cut to 511 characters like every page address, never inside an escape.
std::string PopupPageAddress(const char* server, const char* locationId, const std::string& clientId);
std::string JobSelectionPageAddress(const char* server);

// The call that reads and sets the foreground lock time-out. Tests replace it (null
// restores the system's); the product always calls SystemParametersInfoA.
void SetSystemParametersForTesting(BOOL(WINAPI* call)(UINT, UINT, PVOID, UINT));

class CMainWindow : public ui::Window,
                    public ui::MessageFilter,
                    public ui::IdleHandler,
                    public IVLPopupListener,
                    public CTrayIconImpl<CMainWindow> {
public:
    static constexpr int kWidth = 955;
    static constexpr int kHeight = 695;
    static constexpr const char* kNewJobsText = "You have new print jobs";

    explicit CMainWindow(VLPopupController* controller);
    ~CMainWindow() override;

    void AttachController(VLPopupController* controller);
    // Creates the window, hidden; null when that fails.
    HWND CreateEx();

    // ui::MessageFilter, ui::IdleHandler
    bool PreTranslateMessage(MSG* message) override;
    bool OnIdle() override;

    // IVLPopupListener
    bool IsExiting() override { return exiting_; }
    void OnNewJobs() override;  // any thread
    void OnPageChanged() override;
    void OnQuit() override;

    void PrepareTrayMenu(HMENU) override {}

    CVLPopupView& View() { return view_; }
    HWND StatusBar() const { return statusBar_; }
    HWND ToolBar() const { return toolBar_; }
    const char* OpenAddress() const { return openAddress_; }

protected:
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    LRESULT OnCreate();
    void OnDestroy();
    bool OnCommand(WORD id);
    void OnTimer();
    void OnHandleNotification();
    void OnPreferences();
    void OnAbout();
    void OnRefresh() { view_.Refresh(); }

    void HideAndBlank();
    void ForceForeground();
    void SetStatusText(const char* text);
    void UpdateLayout();
    void ShowMenuPrompt(UINT item, UINT flags, HMENU menu);
    bool ToolTipText(LPARAM notification);
    void CreateToolBar();

    VLPopupController* controller_ = nullptr;
    char openAddress_[512] = {};
    bool exiting_ = false;
    short idleLimitMinutes_ = 60;
    CVLPopupView view_;

    HWND toolBar_ = nullptr;
    HWND statusBar_ = nullptr;
    HACCEL accelerators_ = nullptr;
    HICON largeIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    ui::MessageLoop* loop_ = nullptr;
};
