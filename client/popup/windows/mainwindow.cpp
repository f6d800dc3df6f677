/*
 * Runs the main window around a browser view and decides which server page a notification opens.
 * New jobs, the open command and accepted preferences all end in a posted ID_HANDLE_NOTIFICATION,
 * so the page is chosen and loaded on the window's own thread. Closing hides the window and blanks
 * the view until exiting_ is set; after that WM_CLOSE destroys it, and OnDestroy unregisters the
 * client and gives up the server lock. The controller has to be attached before CreateEx, because
 * creation already reads its model.
 */
#include "mainwindow.h"

#include "PollProtocol.h"
#include "SafeString.h"
#include "VLPopupController.h"
#include "aboutdialog.h"
#include "preferencesdialog.h"
#include "resource.h"

#include <com/Bstr.h>
#include <com/LocalServer.h>
#include <win/Text.h>

#include <commctrl.h>
#include <oleauto.h>

#include <cstring>
#include <iterator>

namespace {

// Includes the terminator, so 511 characters are usable.
constexpr size_t kAddressChars = 512;
constexpr const char* kPopupPath = "/action/user/UserPopupAction";
constexpr const char* kJobSelectionPath = "/action/user/UserPrintJobSelectionAction";
constexpr const char* kLoginPath = "/action/user/UserLoginAction";
constexpr const char* kLogoutPath = "/action/user/UserLogoutAction";
constexpr const char* kBlankPage = "about:blank";
constexpr UINT kIdleTimerMs = 2000;
constexpr UINT kFirstSystemCommandPrompt = 0xEF00;  // string of SC_SIZE; one per 16 SC_ ids

// Just the address is handed to CreateWindowOfClass, as the key of this window class.
const char kWindowClassKey = 0;

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

void AppendQueryField(std::string& address, const char* name, const std::string& value) {
    // The first field starts the query and later ones extend it: "/p" becomes "/p?a=1" and then
    // "/p?a=1&b=2". The value is encoded so that an & inside it does not start a new field; `name`
    // is added as it is and must need no encoding.
    address += address.find('?') == std::string::npos ? "?" : "&";
    address += name;
    address += "=";
    address += FormEncode(value.c_str());
}

// The 511 characters of an address that the window keeps, never cut inside a %XX
// escape: half an escape would reach the server as a different value.
std::string CutPageAddress(std::string address) {
    // With 600 characters, indexes 0 to 510 would stay. A % at 510 reduces the length to 510 and a
    // % at 509 reduces it to 509; a % at 508 still has both digits and stays.
    size_t keep = kAddressChars - 1;
    if (address.size() <= keep) return address;
    if (address[keep - 1] == '%')
        keep -= 1;
    else if (address[keep - 2] == '%')
        keep -= 2;
    address.resize(keep);
    return address;
}

std::string ServerPart(const char* server) {
    char part[kAddressChars];
    SafeStrCopyN(part, sizeof part, server ? server : "", kAddressChars - 1);
    return part;
}

// ForceForeground calls through this pointer, so a test can replace the function and leave the
// session's real setting alone.
BOOL(WINAPI* systemParameters)(UINT, UINT, PVOID, UINT) = &SystemParametersInfoA;

// The part of a command's string before (prompt) or after (tooltip) its "\n".
std::string CommandText(UINT id, bool tooltip) {
    char text[256] = {};
    // For "Reload the page\nRefresh" the prompt is "Reload the page" and the tooltip "Refresh". A
    // missing string gives empty text, and a string without a newline has a prompt but no tooltip.
    if (!LoadStringA(Instance(), id, text, sizeof text)) return {};
    const char* newline = strchr(text, '\n');
    if (tooltip) return newline ? newline + 1 : "";
    return newline ? std::string(text, static_cast<size_t>(newline - text)) : std::string(text);
}

}  // namespace

NotificationPage DecideNotificationPage(const char* server, const char* currentPage) {
    char s[kAddressChars];
    char c[kAddressChars];
    SafeStrCopyN(s, sizeof s, server ? server : "", kAddressChars - 1);
    SafeStrCopyN(c, sizeof c, currentPage ? currentPage : "", kAddressChars - 1);
    if (!*c) return NotificationPage::Popup;
    // A page of another host, or the server's bare address.
    if (PrefixCompare(c, s, strlen(s)) != 0) return NotificationPage::Popup;
    if (strcmp(c, s) == 0) return NotificationPage::Popup;
    // Tested before the job selection path, so an address that contains both, such as a login page
    // with a return address, counts as Popup. The markers may stand anywhere in the address.
    for (const char* marker : {kLoginPath, kLogoutPath, kPopupPath, kBlankPage}) {
        if (strstr(c, marker)) return NotificationPage::Popup;
    }
    if (strstr(c, kJobSelectionPath)) return NotificationPage::JobSelection;
    return NotificationPage::None;
}

std::string PopupPageAddress(const char* server, const char* locationId, const std::string& clientId) {
    std::string address = ServerPart(server) + kPopupPath;
    if (locationId && *locationId) {
        char location[256];
        SafeStrCopyN(location, sizeof location, locationId, sizeof location - 1);
        if (*location) AppendQueryField(address, "locationId", location);
    }
    AppendQueryField(address, "client", clientId);
    return CutPageAddress(address);
}

std::string JobSelectionPageAddress(const char* server) {
    return CutPageAddress(ServerPart(server) + kJobSelectionPath);
}

// Null puts the real function back.
void SetSystemParametersForTesting(BOOL(WINAPI* call)(UINT, UINT, PVOID, UINT)) {
    systemParameters = call ? call : &SystemParametersInfoA;
}

CMainWindow::CMainWindow(VLPopupController* controller) { AttachController(controller); }

CMainWindow::~CMainWindow() {
    // The icons were loaded without LR_SHARED, so they belong to this object and must be destroyed
    // here.
    if (largeIcon_) DestroyIcon(largeIcon_);
    if (smallIcon_) DestroyIcon(smallIcon_);
}

// `controller` must not be null. It receives this window as its listener and is passed on to the
// view.
void CMainWindow::AttachController(VLPopupController* controller) {
    controller_ = controller;
    controller_->SetListener(this);
    view_.SetController(controller);
}

HWND CMainWindow::CreateEx() {
    // Loaded before the window exists, because OnCreate runs inside CreateWindowOfClass and
    // already uses both icons.
    largeIcon_ = static_cast<HICON>(LoadImageA(Instance(), MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    smallIcon_ = static_cast<HICON>(LoadImageA(Instance(), MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    ui::WindowClass windowClass;
    windowClass.icon = largeIcon_;
    windowClass.smallIcon = smallIcon_;
    // A system colour index plus one stands for a brush here and needs no clean-up.
    windowClass.background = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.unicode = true;  // keeps the page title exactly (see OnHandleNotification)

    char title[256] = {};
    LoadStringA(Instance(), IDR_MAINFRAME, title, sizeof title);
    HMENU menu = LoadMenuA(Instance(), MAKEINTRESOURCEA(IDR_MAINFRAME));
    accelerators_ = LoadAcceleratorsA(Instance(), MAKEINTRESOURCEA(IDR_MAINFRAME));
    HWND created = CreateWindowOfClass(&kWindowClassKey, windowClass, nullptr, nullptr, title,
                                       WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                       WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, menu);
    // A window destroys its own menu, but after a failed creation the menu still belongs to this
    // method.
    if (!created && menu) DestroyMenu(menu);
    return created;
}

// True means `result` is the answer; false passes the message on for further handling.
bool CMainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_CREATE:
        result = OnCreate();
        return true;
    case WM_DESTROY:
        OnDestroy();
        result = 0;
        return true;
    case WM_ENDSESSION:
        // A cancelled log-off must not turn the next idle hide into an exit.
        if (wParam) exiting_ = true;
        result = 0;
        return true;
    case WM_CLOSE:
        // The close button, ID_CLOSE_WINDOW and the idle timer all arrive here and normally just
        // hide the window.
        if (!exiting_) {
            HideAndBlank();
            result = 1;
        } else {
            DestroyWindow(Handle());
            result = 0;
        }
        return true;
    case WM_TIMER:
        OnTimer();
        result = 0;
        return true;
    case WM_COMMAND:
        if (OnCommand(LOWORD(wParam))) {
            result = 0;
            return true;
        }
        return false;
    case WM_SIZE:
        // A minimised window has no client area to divide. The message is passed on even after the
        // layout.
        if (wParam != SIZE_MINIMIZED) UpdateLayout();
        return false;
    case WM_MENUSELECT:
        ShowMenuPrompt(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam));
        result = 0;
        return true;
    case WM_NOTIFY:
        if (ToolTipText(lParam)) {
            result = 0;
            return true;
        }
        return false;
    default:
        return HandleTrayMessage(message, wParam, lParam, result);
    }
}

LRESULT CMainWindow::OnCreate() {
    SendMessageA(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(largeIcon_));
    SendMessageA(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));

    // The menu stays the window's own menu bar.
    CreateToolBar();
    // Created without a size, as are the tool bar and the view; UpdateLayout places them at the
    // first WM_SIZE.
    statusBar_ = CreateWindowExA(0, STATUSCLASSNAMEA, "",
                                 WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | SBARS_SIZEGRIP, 0, 0, 0,
                                 0, Handle(), reinterpret_cast<HMENU>(IDW_STATUS_BAR), Instance(), nullptr);
    view_.Create(Handle(), nullptr, kBlankPage,
                 WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL, WS_EX_CLIENTEDGE);

    // Without a message loop object the window still works, but its accelerators are not
    // translated.
    loop_ = ui::MessageLoop::ForCurrentThread();
    if (loop_) {
        loop_->AddMessageFilter(this);
        loop_->AddIdleHandler(this);
    }

    if (controller_->HasTrayIcon()) InstallIcon("Velmora", smallIcon_, IDR_TRAYPOPUP);

    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    // Centres the window on the primary screen, around 960, 540 on one of 1920 by 1080. The
    // children must exist by now, since the new size sends the WM_SIZE that lays them out.
    SetWindowPos(Handle(), nullptr, desktop.right / 2 - kWidth / 2, desktop.bottom / 2 - kHeight / 2, kWidth,
                 kHeight, SWP_NOZORDER | SWP_NOACTIVATE);

    SetTimer(Handle(), IDT_IDLE, kIdleTimerMs, nullptr);
    // Posted, not called, so that the modal dialog opens after window creation has finished.
    if (!*controller_->GetModel().GetServer()) PostCommand(ID_PREFERENCES);
    return 0;
}

void CMainWindow::CreateToolBar() {
    toolBar_ = CreateWindowExA(0, TOOLBARCLASSNAMEA, nullptr,
                               WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | TBSTYLE_TOOLTIPS |
                                   TBSTYLE_FLAT | CCS_TOP,
                               0, 0, 0, 0, Handle(), reinterpret_cast<HMENU>(IDW_TOOLBAR), Instance(), nullptr);
    // The window can do without the bar: UpdateLayout leaves out a missing one.
    if (!toolBar_) return;
    // The control has to know the structure size before buttons are added, and the image size
    // before the bitmap is.
    SendMessageA(toolBar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageA(toolBar_, TB_SETBITMAPSIZE, 0, MAKELONG(16, 15));
    // One bitmap resource holds three images side by side; the buttons below pick them by index 0
    // to 2.
    TBADDBITMAP bitmap = {Instance(), IDR_MAINFRAME};
    SendMessageA(toolBar_, TB_ADDBITMAP, 3, reinterpret_cast<LPARAM>(&bitmap));
    TBBUTTON buttons[] = {
        {0, ID_REFRESH, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0},
        {0, 0, TBSTATE_ENABLED, BTNS_SEP, {}, 0, 0},
        {1, ID_PREFERENCES, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0},
        {0, 0, TBSTATE_ENABLED, BTNS_SEP, {}, 0, 0},
        {2, ID_CLOSE_WINDOW, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0},
    };
    SendMessageA(toolBar_, TB_ADDBUTTONSA, std::size(buttons), reinterpret_cast<LPARAM>(buttons));
    SendMessageA(toolBar_, TB_AUTOSIZE, 0, 0);
}

// The bars size themselves first and the view gets what remains. With a client height of 600, a
// tool bar of 28 and a status bar of 22, the view starts at 28 and is 550 high.
void CMainWindow::UpdateLayout() {
    RECT client;
    GetClientRect(Handle(), &client);
    if (toolBar_) {
        SendMessageA(toolBar_, TB_AUTOSIZE, 0, 0);
        RECT bar;
        // These are screen coordinates, which does no harm because just the height is taken from
        // them.
        GetWindowRect(toolBar_, &bar);
        client.top += bar.bottom - bar.top;
    }
    if (statusBar_) {
        SendMessageA(statusBar_, WM_SIZE, 0, 0);
        RECT bar;
        GetWindowRect(statusBar_, &bar);
        client.bottom -= bar.bottom - bar.top;
    }
    if (view_.Handle()) {
        // In a window lower than its two bars the height becomes 0 instead of negative.
        SetWindowPos(view_.Handle(), nullptr, client.left, client.top, client.right - client.left,
                     client.bottom > client.top ? client.bottom - client.top : 0, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CMainWindow::ShowMenuPrompt(UINT item, UINT flags, HMENU menu) {
    if (!statusBar_) return;
    if (flags == 0xFFFF && !menu) {  // the menu closed
        // Leaving simple mode brings back the normal status text, which the prompts did not
        // overwrite.
        SendMessageA(statusBar_, SB_SIMPLE, FALSE, 0);
        return;
    }
    std::string prompt;
    // For a submenu `item` is a position and not a command id, so no string can be looked up and
    // the prompt stays empty.
    if (!(flags & (MF_POPUP | MF_SEPARATOR)) && item) {
        UINT id = item;
        // The low four bits of a system command are dropped: SC_MOVE, 0xF010, becomes 0xEF01 and
        // SC_CLOSE, 0xF060, becomes 0xEF06.
        if (item >= SC_SIZE) id = kFirstSystemCommandPrompt + ((item - SC_SIZE) >> 4);
        prompt = CommandText(id, false);
    }
    SendMessageA(statusBar_, SB_SIMPLE, TRUE, 0);
    // 255 addresses the single text of simple mode, not one of the bar's parts.
    SendMessageA(statusBar_, SB_SETTEXTA, 255 | SBT_NOBORDERS, reinterpret_cast<LPARAM>(prompt.c_str()));
}

// The tooltip control may ask in ANSI or in wide form, and each request is answered in its own
// form.
bool CMainWindow::ToolTipText(LPARAM notification) {
    auto* header = reinterpret_cast<NMHDR*>(notification);
    if (header->code == TTN_GETDISPINFOA) {
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(notification);
        // Copied into the notification's own buffer, because the string from CommandText is gone
        // by the time the control reads the text. Longer text is cut to fit.
        SafeStrCopy(info->szText, sizeof info->szText, CommandText(static_cast<UINT>(header->idFrom), true).c_str());
        info->lpszText = info->szText;
        return true;
    }
    if (header->code == TTN_GETDISPINFOW) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(notification);
        const std::wstring text = win::ToWide(CommandText(static_cast<UINT>(header->idFrom), true));
        lstrcpynW(info->szText, text.c_str(), static_cast<int>(std::size(info->szText)));
        info->lpszText = info->szText;
        return true;
    }
    return false;
}

bool CMainWindow::OnCommand(WORD id) {
    switch (id) {
    case ID_OPEN:
        PostCommand(ID_HANDLE_NOTIFICATION);
        return true;
    case ID_HANDLE_NOTIFICATION:
        OnHandleNotification();
        return true;
    case ID_PREFERENCES:
        OnPreferences();
        return true;
    case ID_CLOSE_WINDOW:
        PostMessageA(Handle(), WM_CLOSE, 0, 0);
        return true;
    case ID_EXIT:
        // Set before the message is posted, so that the same WM_CLOSE that otherwise hides the
        // window now destroys it.
        exiting_ = true;
        PostMessageA(Handle(), WM_CLOSE, 0, 0);
        return true;
    case ID_REFRESH:
        OnRefresh();
        return true;
    case ID_ABOUT:
        OnAbout();
        return true;
    default:
        return false;
    }
}

bool CMainWindow::PreTranslateMessage(MSG* message) {
    // The window's shortcuts come before the view, which would otherwise get the keys first. True
    // means the message is used up.
    if (accelerators_ && TranslateAcceleratorW(Handle(), accelerators_, message)) return true;
    return view_.PreTranslateMessage(message);
}

bool CMainWindow::OnIdle() { return false; }

// The poll thread's call: PostCommand reads the handle atomically and posts nothing
// once the window is gone.
void CMainWindow::OnNewJobs() { PostCommand(ID_HANDLE_NOTIFICATION); }

void CMainWindow::OnQuit() {
    // Set at once, so a WM_CLOSE already waiting ahead of ID_EXIT destroys the window instead of
    // hiding it.
    exiting_ = true;
    PostCommand(ID_EXIT);
}

void CMainWindow::OnPageChanged() {
    char page[kAddressChars];
    SafeStrCopyN(page, sizeof page, controller_->GetModel().GetCurrentPage(), kAddressChars - 1);
    // The job list is now on screen, so the notice about new jobs has done its work.
    if (strstr(page, kJobSelectionPath)) {
        SetStatusText("");
    } else if (strstr(page, kLogoutPath)) {
        // After a server logout the popup page opens again.
        PostCommand(ID_HANDLE_NOTIFICATION);
    }
}

void CMainWindow::SetStatusText(const char* text) {
    if (statusBar_) SendMessageA(statusBar_, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(text));
}

void CMainWindow::OnHandleNotification() {
    const VLPopupModel& model = controller_->GetModel();
    // No page address can be formed without a server, so the user is asked for one instead.
    if (!*model.GetServer()) {
        PostCommand(ID_PREFERENCES);
        return;
    }
    controller_->GetLogger()->WriteLine("Refreshing view");

    std::string address;
    switch (DecideNotificationPage(model.GetServer(), model.GetCurrentPage())) {
    case NotificationPage::Popup:
        address = PopupPageAddress(model.GetServer(), model.GetLocationId(), controller_->GetClientId());
        break;
    case NotificationPage::JobSelection:
        address = JobSelectionPageAddress(model.GetServer());
        break;
    case NotificationPage::None:
        // The user is busy on another page of the server: a notice appears, and the page and
        // window stay as they are.
        SetStatusText(kNewJobsText);
        return;
    }
    SafeStrCopy(openAddress_, sizeof openAddress_, address.c_str());
    view_.Navigate(openAddress_);
    // SW_SHOW would leave a minimised window minimised.
    ShowWindow(Handle(), IsIconic(Handle()) ? SW_RESTORE : SW_SHOW);
    ForceForeground();

    BSTR title = view_.GetTitle();
    // Wide on a Unicode window: the title is shown as it is, never narrowed to the code page.
    SetWindowTextW(Handle(), title ? title : L"");
    // The string belongs to this method once GetTitle returns it; SysFreeString accepts null.
    SysFreeString(title);
}

// Windows normally lets just the foreground program hand over the foreground. Sharing the input
// state of the foreground thread, and setting the lock time-out to zero for a moment, gets around
// that limit.
void CMainWindow::ForceForeground() {
    const DWORD ownThread = GetCurrentThreadId();
    HWND foreground = GetForegroundWindow();
    const DWORD foregroundThread = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
    // Fails when there is no foreground window or when it belongs to this very thread; the code
    // then goes on without sharing input.
    const bool attached = foregroundThread != 0 && AttachThreadInput(ownThread, foregroundThread, TRUE);
    const bool inFront = attached && GetForegroundWindow() == Handle();
    if (!inFront) {
        // The time-out is a setting of the user's whole session: it is zeroed only when
        // its value was read, so that it can be put back.
        DWORD savedTimeout = 0;
        const bool saved = systemParameters(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &savedTimeout, 0) != FALSE;
        // This setting takes its milliseconds in the pointer argument itself, so nullptr means 0.
        // SPIF_SENDCHANGE announces the change without storing it in the user's profile.
        if (saved) systemParameters(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, SPIF_SENDCHANGE);
        BringWindowToTop(Handle());
        SetForegroundWindow(Handle());
        if (saved) {
            // The number travels as a pointer value: a saved 200000 is passed as the pointer
            // 200000, not as the address of a variable.
            PVOID value = reinterpret_cast<PVOID>(static_cast<UINT_PTR>(savedTimeout));
            systemParameters(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, value, SPIF_SENDCHANGE);
        }
    }
    // The other thread's input goes back to it: staying attached would tie the two
    // threads' focus and key state together for good.
    if (attached) AttachThreadInput(ownThread, foregroundThread, FALSE);
}

void CMainWindow::OnTimer() {
    SYSTEMTIME now;
    IdleClockNow(&now);
    double nowDays = 0, lastDays = 0;
    SYSTEMTIME last = view_.LastActivity();
    SystemTimeToVariantTime(&now, &nowDays);
    SystemTimeToVariantTime(&last, &lastDays);
    // Both times are in days, and a day has 1440 minutes. With a limit of 10 minutes and the last
    // activity at 12:00:00, a tick at 12:10:01 compares 0.00694 with 0.00696 and closes the
    // window.
    if (idleLimitMinutes_ / 1440.0 < nowDays - lastDays) {
        PostCommand(ID_CLOSE_WINDOW);
        // Starts the idle period again; otherwise each tick, every two seconds, would post another
        // close.
        view_.SetLastActivity(now);
    }
}

void CMainWindow::HideAndBlank() {
    // Hidden first, so the user does not see the page turn blank. A blank current page also makes
    // DecideNotificationPage choose the popup page next time.
    ShowWindow(Handle(), SW_HIDE);
    view_.Navigate(kBlankPage);
}

void CMainWindow::OnPreferences() {
    CPreferencesDialog dialog(controller_);
    if (dialog.DoModal(GetActiveWindow()) != IDOK) return;
    VLPopupModel& model = controller_->GetModel();
    // A failed save brings a warning and no more: the new settings still apply until the program
    // ends.
    if (!controller_->SaveSettings()) {
        MessageBoxA(Handle(),
                    "Settings could not be saved to the registry.\n\nIf using Windows Vista, Windows 7, or Windows "
                    "Server 2008, please start this program using 'Run as Administrator'.",
                    "Settings cannot be Saved", MB_ICONHAND);
    }
    // A refused address leaves the connector closed: no request goes to the old host.
    ServerAddress address;
    // Parsed here as well, because the page change is announced for an accepted address alone.
    const bool accepted = ParseServerURL(model.GetServer(), &address);
    controller_->ApplyServer(model.GetServer());
    if (accepted) controller_->NotifyPageChanged();
    // Opens the page on the new server. If the server was left empty, OnHandleNotification leads
    // straight back to this dialog.
    PostCommand(ID_HANDLE_NOTIFICATION);
}

void CMainWindow::OnAbout() {
    CAboutDlg dialog;
    dialog.DoModal(GetActiveWindow());
}

// Cuts the ties to the message loop first, since the loop may run on after the window and would
// call a filter that no longer applies. The client is unregistered before the lock is released,
// while the process is still held open.
void CMainWindow::OnDestroy() {
    // Every destruction is the exit: the window cannot come back, and a process without
    // it must not hold the server's lock.
    KillTimer(Handle(), IDT_IDLE);
    if (loop_) {
        loop_->RemoveMessageFilter(this);
        loop_->RemoveIdleHandler(this);
        loop_ = nullptr;
    }
    controller_->Unregister();
    if (controller_->HasTrayIcon()) RemoveIcon();
    // A count of 1 means that no one else holds the server. The shutdown delays are set to zero
    // before Unlock gives up this last lock.
    if (com::LocalServer::LockCount() == 1 && com::LocalServer::Current()) {
        com::LocalServer::Current()->SetShutdownTimes(0, 0);
    }
    com::LocalServer::Unlock();
}
