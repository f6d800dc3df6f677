// The main window, its browser view, tray icon and dialogs in the test process, with
// the stand-in browser control in place of the WebBrowser control and the stand-in ZTR
// server behind the controller.
#include "ShellTestSupport.h"

#include "TrayIcon.h"

#include "CleanRegistry.h"
#include "VLPopupController.h"
#include "PollProtocol.h"
#include "ZtrStandIn.h"
#include "aboutdialog.h"
#include "mainwindow.h"
#include "popup.h"
#include "resource.h"

#include <com/LocalServer.h>
#include <com/Variant.h>
#include <win/Text.h>

#include <exdisp.h>
#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using shell_test::Press;
using shell_test::PumpUntil;
using shell_test::WindowDriver;

namespace {

SYSTEMTIME fakeNow;
void FakeClock(SYSTEMTIME* now) { *now = fakeNow; }

// `time` moved by `minutes`.
SYSTEMTIME Later(const SYSTEMTIME& time, int minutes) {
    // SYSTEMTIME has no arithmetic, so the sum is done in FILETIME ticks of 100 ns, and the
    // conversion back carries into hours and days: 59 minutes add 35,400,000,000 ticks, and
    // 09:05:03 becomes 10:04:03.
    FILETIME file;
    SystemTimeToFileTime(&time, &file);
    ULARGE_INTEGER ticks = {{file.dwLowDateTime, file.dwHighDateTime}};
    ticks.QuadPart += static_cast<ULONGLONG>(minutes) * 60 * 10000000ULL;
    file = {ticks.LowPart, ticks.HighPart};
    SYSTEMTIME later;
    FileTimeToSystemTime(&file, &later);
    return later;
}

// Builds a message to hand straight to a PreTranslateMessage without going through the queue.
// lParam, time and cursor position stay zero.
MSG Message(HWND window, UINT id, WPARAM wParam) {
    MSG message = {};
    message.hwnd = window;
    message.message = id;
    message.wParam = wParam;
    return message;
}

using testing_support::TrayIconPresent;

// The foreground lock time-out calls the window makes, in order, as "get", "set <value>".
std::vector<std::string> timeoutCalls;
// Makes the next reads of the time-out fail. The test sets it around a single notification and
// clears it again.
bool timeoutReadFails = false;
// Stands in for SystemParametersInfoA: it notes the two time-out actions and passes the call on,
// so the real setting changes as well and can be checked afterwards.
BOOL WINAPI RecordingSystemParameters(UINT action, UINT parameter, PVOID value, UINT flags) {
    if (action == SPI_GETFOREGROUNDLOCKTIMEOUT) {
        timeoutCalls.push_back("get");
        // The failing read is still recorded, and it returns before the real call, so the caller's
        // variable is left as it was.
        if (timeoutReadFails) return FALSE;
    } else if (action == SPI_SETFOREGROUNDLOCKTIMEOUT) {
        // For this action the new value travels in the pointer argument itself and is not pointed
        // to, so the cast recovers it: 54321 gives "set 54321".
        timeoutCalls.push_back("set " + std::to_string(reinterpret_cast<UINT_PTR>(value)));
    }
    return SystemParametersInfoA(action, parameter, value, flags);
}

// Asks Windows directly, not through the recording function, so checking the setting adds nothing
// to timeoutCalls.
DWORD ForegroundLockTimeout() {
    DWORD value = 0;
    SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &value, 0);
    return value;
}

// Takes the user's Run key away for the object's life (saving the settings then fails
// at its last step) and puts it back with its values.
class RunKeyAway {
public:
    static constexpr const char* kPath = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    // Copies the values before deleting the key, because the destructor has nothing else to
    // restore them from. If the key cannot be opened, Removed() stays false and the test stops at
    // its assertion.
    RunKeyAway() {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
        for (DWORD i = 0;; ++i) {
            char name[256];
            BYTE data[4096];
            // RegEnumValueA overwrites both sizes with the actual lengths, so they have to be set
            // to the full buffer sizes again for each value.
            DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
            if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
            // Built with an explicit length, so zero bytes inside the data and string terminators
            // are kept and can be written back unchanged.
            values_.push_back({name, type, std::string(reinterpret_cast<char*>(data), dataSize)});
        }
        RegCloseKey(key);
        // RegDeleteKeyA refuses a key that has subkeys. removed_ then stays false, and a test must
        // not count on saving to fail.
        removed_ = RegDeleteKeyA(HKEY_CURRENT_USER, kPath) == ERROR_SUCCESS;
    }
    ~RunKeyAway() {
        HKEY key;
        // RegCreateKeyExA opens the key if it exists and creates it otherwise, so the values go
        // back even if something made the key again in the meantime.
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS) {
            return;
        }
        for (const auto& value : values_) {
            RegSetValueExA(key, value.name.c_str(), 0, value.type, reinterpret_cast<const BYTE*>(value.data.data()),
                           static_cast<DWORD>(value.data.size()));
        }
        RegCloseKey(key);
    }
    bool Removed() const { return removed_; }

private:
    struct Value {
        std::string name;
        DWORD type;
        std::string data;
    };
    std::vector<Value> values_;
    bool removed_ = false;
};

// Callback for EnumChildWindows. Returning TRUE keeps the enumeration going, since a message box
// has several statics and the one with the message need not come first.
BOOL CALLBACK CollectStaticText(HWND child, LPARAM found) {
    char name[32] = {};
    GetClassNameA(child, name, sizeof name);
    if (lstrcmpiA(name, "Static") == 0) {
        reinterpret_cast<std::vector<std::string>*>(found)->push_back(shell_test::WindowText(child));
    }
    return TRUE;
}

// The texts of a window's static controls (a message box's message among them).
std::vector<std::string> StaticTexts(HWND window) {
    std::vector<std::string> texts;
    // The enumeration ends before the call returns, so passing the address of the local vector
    // through LPARAM is valid. Grandchildren are visited too.
    EnumChildWindows(window, &CollectStaticText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// Holds the surroundings of one window. SetUp stops short of creating it, because some tests first
// have to script the server, replace the clock or switch the tray icon off; they call Open or
// OpenOnServer when ready.
class MainWindow : public CleanRegistry {
protected:
    void SetUp() override {
        CleanRegistry::SetUp();
        // GTEST_SKIP leaves only this function, and gtest still calls TearDown, which therefore
        // has to cope with a window that was never made.
        if (!ztr.Available()) GTEST_SKIP() << "run through testing/peers/run_with_peers.py --ztr";
        ASSERT_TRUE(browser.Available()) << "vlnbrowser.dll beside the test program";
        CoInitialize(nullptr);
        size_t count = 0;
        const com::ClassEntry* classes = ServerClasses(&count);
        server = std::make_unique<com::LocalServer>(classes, count, 5000, 1000);
        ASSERT_HRESULT_SUCCEEDED(server->RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE));
        controller = std::make_unique<VLPopupController>();
        // A short interval keeps the tests that wait for a poll quick. It also means polls run in
        // the background of the other tests, so request counts have to allow for them.
        controller->SetPollIntervalMsForTesting(200);
        controller->SetReceiveTimeoutMsForTesting(3000);
        ASSERT_EQ(0, controller->StartWinSock());
        controller->GetModel().SetTrustFile(ztr.TrustFile().c_str());
        // The third field of SYSTEMTIME is the weekday, so this is the 31st at 09:05:03. It is set
        // again for each test because tests move it forward.
        fakeNow = {2025, 1, 5, 31, 9, 5, 3, 0};
    }

    void TearDown() override {
        // The pointer is null when SetUp stopped early, and the window may already be gone when
        // the test itself quit. Otherwise it has to be ended by the exit command, as WM_CLOSE
        // would only hide it.
        if (window && window->IsWindow()) {
            window->PostCommand(ID_EXIT);
            PumpUntil([&] { return !window->IsWindow(); });
        }
        // The window was given a bare pointer to the controller, so it has to go first. The COM
        // server follows, and all of them are gone before CoUninitialize.
        window.reset();
        controller.reset();
        server.reset();
        // The replacements outlive the window and the fixture object, so without these two calls
        // the next test would run with the fake clock or the recording function.
        SetIdleClockForTesting(nullptr);
        SetSystemParametersForTesting(nullptr);
        CoUninitialize();
        CleanRegistry::TearDown();
    }

    // Creates the window as the application does and starts the controller.
    void Open(const std::string& serverUrl, const char* locationId = "") {
        // Server and location are in the model before the window exists and before Start lets the
        // controller poll, so the first request already goes to the right place.
        controller->GetModel().SetServer(serverUrl.c_str());
        controller->GetModel().SetLocationId(locationId);
        window = std::make_unique<CMainWindow>(controller.get());
        ASSERT_TRUE(window->CreateEx());
        // This is the lock that belongs to the window. Quitting gives it back, which the tests of
        // the lock count rely on.
        com::LocalServer::Lock();
        controller->Start();
        // Waits for the blank page the view opens at creation. Later tests count completions from
        // here, so this one has to be in the records before they begin.
        ASSERT_TRUE(PumpUntil([&] { return browser.Count("complete about:blank") == 1; }));
    }
    void OpenOnServer(const char* locationId = "") { Open(ztr.Url(), locationId); }

    HWND Handle() const { return window->Handle(); }
    std::string Popup() const {
        // Uses the program's own address builder, so comparing with it tells which page was
        // opened. The address itself is spelled out in
        // NotificationOpensThePopupPageAndBringsTheWindowForward.
        return PopupPageAddress(ztr.Url().c_str(), controller->GetModel().GetLocationId(), controller->GetClientId());
    }
    // Tells the window about new jobs as the poll thread does, and waits for its answer.
    void Notify() {
        // The window's thread is blocked in join until OnNewJobs returns, so that method may only
        // post. If it sent a message to the window, both threads would wait for each other
        // forever.
        std::thread poll([&] { window->OnNewJobs(); });
        poll.join();
        // Gives the posted message time to be handled. A test that expects nothing to happen
        // depends on this wait too.
        shell_test::Pump(300);
    }
    // `count` is a total since the window was created, the first blank page included. Callers
    // therefore read the count before their action and wait for one more.
    bool WaitNavigation(size_t count) {
        return PumpUntil([&] { return browser.Count("complete ") >= count; });
    }
    std::string LastNavigation() const {
        // Records returns the lines without the prefix asked for, here the bare addresses. The
        // opening of the creation text is recorded as "navigate", not "navigate2", so a window
        // that has shown no page yet answers an empty string.
        const auto all = browser.Records("navigate2 ");
        return all.empty() ? "" : all.back();
    }
    std::string StatusText() const { return shell_test::WindowText(window->StatusBar()); }
    // Whether the status bar shows its one simple pane (a menu prompt) instead of its parts.
    bool StatusBarSimple() const { return SendMessageA(window->StatusBar(), SB_ISSIMPLE, 0, 0) != 0; }
    // A window of the test's that has the foreground; the caller destroys it.
    HWND AnotherWindowInFront() {
        HWND other = CreateWindowExA(0, "STATIC", "Another window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                     nullptr, nullptr, nullptr, nullptr);
        // The pump lets the change of foreground settle before the test goes on. Without another
        // window in front, a notification that failed to bring the main window forward could go
        // unnoticed.
        SetForegroundWindow(other);
        shell_test::Pump(200);
        return other;
    }
    // Shows the popup page the way a notification does.
    void ShowWindow() {
        // Taken before Notify, since the page may complete while Notify still pumps. The name of
        // this method hides the Win32 function inside the fixture, so tests that mean the latter
        // write ::ShowWindow.
        const size_t before = browser.Count("complete ");
        Notify();
        ASSERT_TRUE(WaitNavigation(before + 1));
        ASSERT_TRUE(IsWindowVisible(Handle()));
    }
    // Opens the Preferences from the window's command; `act` works the dialog and ends it.
    void Preferences(const std::function<void(HWND)>& act) {
        // The driver has to be waiting before the command is posted: the dialog is modal, and its
        // loop keeps control until `act` ends it.
        WindowDriver preferences("#32770", "Preferences", act);
        window->PostCommand(ID_PREFERENCES);
        ASSERT_TRUE(PumpUntil([&] { return preferences.Done(); }));
        // Done() becomes true for a driver that gave up as well, so Found() has to confirm that
        // the dialog really came.
        ASSERT_TRUE(preferences.Found());
    }
    void PageCompletes(const std::string& address) {
        const size_t before = browser.Count("complete ");
        browser.Page({"complete " + address});
        ASSERT_TRUE(WaitNavigation(before + 1));
        shell_test::Pump(200);
    }

    ZtrStandIn ztr{false};
    shell_test::StandInBrowser browser;
    testing_support::ScratchDir profile;
    // Declared after `profile`, whose path it needs. Both exist before SetUp creates the
    // controller, so the log is written to the scratch folder, where a test reads it.
    testing_support::ScopedEnv home{"USERPROFILE", profile.Path().c_str()};
    ui::MessageLoop loop;
    // If TearDown does not get to reset these three, they are destroyed in reverse order, which
    // again lets the window go before the controller it points to.
    std::unique_ptr<com::LocalServer> server;
    std::unique_ptr<VLPopupController> controller;
    std::unique_ptr<CMainWindow> window;
};

TEST_F(MainWindow, StartsHiddenAt955By695CentredOnTheDesktop) {
    OpenOnServer();
    EXPECT_FALSE(IsWindowVisible(Handle()));
    RECT rect, desktop;
    GetWindowRect(Handle(), &rect);
    GetWindowRect(GetDesktopWindow(), &desktop);
    EXPECT_EQ(CMainWindow::kWidth, rect.right - rect.left);
    EXPECT_EQ(CMainWindow::kHeight, rect.bottom - rect.top);
    // The offsets are half the window's size in whole numbers, 955 / 2 = 477 and 695 / 2 = 347. On
    // a 1920 by 1080 desktop the window starts at 483, 193.
    EXPECT_EQ(desktop.right / 2 - 477, rect.left);
    EXPECT_EQ(desktop.bottom / 2 - 347, rect.top);
    EXPECT_EQ("Velmora WebClient", shell_test::WindowText(Handle()));
    EXPECT_EQ("", StatusText());
    // Compares the whole list, so an extra navigation or a second control during start-up fails
    // the test as well.
    EXPECT_EQ(std::vector<std::string>({"create", "site", "activate", "navigate about:blank", "complete about:blank"}),
              browser.Records())
        << "the view asked for the WebBrowser class and opened its creation text";
}

TEST_F(MainWindow, NotificationOpensThePopupPageAndBringsTheWindowForward) {
    OpenOnServer("Room 1&2");
    // Takes the foreground first, so that the check with GetForegroundWindow below shows a change
    // and not the state left by creation.
    HWND other = AnotherWindowInFront();

    ShowWindow();
    // The location is form-encoded: "Room 1&2" becomes "Room+1%262", where %26 is the ampersand
    // and the last 2 belongs to the name. Left as it is, the ampersand would start a new field.
    const std::string expected = ztr.Url() + "/action/user/UserPopupAction?locationId=Room+1%262&client=" +
                                 FormEncode(controller->GetClientId().c_str());
    EXPECT_EQ(expected, LastNavigation());
    EXPECT_STREQ(expected.c_str(), window->OpenAddress());
    EXPECT_TRUE(IsWindowVisible(Handle()));
    EXPECT_FALSE(IsIconic(Handle()));
    EXPECT_EQ(Handle(), GetForegroundWindow());
    RECT rect;
    GetWindowRect(Handle(), &rect);
    EXPECT_EQ(955, rect.right - rect.left);
    EXPECT_EQ(695, rect.bottom - rect.top);
    EXPECT_EQ("Velmora WebClient", shell_test::WindowText(Handle()));
    EXPECT_STREQ(expected.c_str(), controller->GetModel().GetCurrentPage()) << "stored at NavigateComplete2";
    DestroyWindow(other);
}

// The notification sets the title wide, and the window keeps a wide title exactly: as an
// ANSI window it would narrow it through the code page on the way through its window
// procedure (U+FF3C as "\\" and U+0100 as "A" for the text below) and read it back so.
TEST_F(MainWindow, TitleIsSetWideAndKeptExactly) {
    OpenOnServer();
    ShowWindow();
    const auto title = [&] {
        wchar_t text[256] = {};
        GetWindowTextW(Handle(), text, 256);
        return std::wstring(text);
    };
    EXPECT_EQ(L"Velmora WebClient", title());
    // The first character exists in Western code pages, the other two do not, so a trip through
    // the code page would change the text.
    const std::wstring page = L"Caf\u00E9 \uFF3C \u0100";
    SetWindowTextW(Handle(), page.c_str());
    EXPECT_EQ(page, title());
    wchar_t shown[256] = {};
    // Reads the stored title without sending WM_GETTEXT, so a window procedure that merely answers
    // with the right text would not pass.
    InternalGetWindowText(Handle(), shown, 256);  // what the caption and the taskbar show
    EXPECT_EQ(page, shown);
    SendMessageW(Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(page.c_str()));
    EXPECT_EQ(page, title());
}

TEST_F(MainWindow, ForegroundLockTimeOutIsPutBackOnlyWhenItWasRead) {
    OpenOnServer();
    const DWORD before = ForegroundLockTimeout();
    // A value that no default is likely to share, so "put back" can be told from "never changed".
    // It is set before the recording starts and so is not among the recorded calls.
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<PVOID>(54321), 0));
    SetSystemParametersForTesting(&RecordingSystemParameters);
    // When the read works, the time-out is set to 0 for the switch and then to the value read.
    // When it fails, one "get" is the whole list, because setting 0 without knowing the old value
    // would lose the user's setting.
    const struct {
        bool readFails;
        std::vector<std::string> calls;
    } cases[] = {
        {false, {"get", "set 0", "set 54321"}},
        {true, {"get"}},  // no value to put back: the setting is not touched
    };
    for (const auto& c : cases) {
        // Each round needs another window in front again, since the round before left the main
        // window as the foreground window.
        HWND other = AnotherWindowInFront();
        timeoutCalls.clear();
        timeoutReadFails = c.readFails;
        ShowWindow();
        timeoutReadFails = false;
        EXPECT_EQ(c.calls, timeoutCalls);
        EXPECT_EQ(54321u, ForegroundLockTimeout());
        EXPECT_TRUE(IsWindowVisible(Handle()));
        DestroyWindow(other);
    }
    // Gives the machine its own setting back. The flags are 0, so neither this call nor the one
    // above writes to the user's profile.
    SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<PVOID>(static_cast<UINT_PTR>(before)), 0);
}

TEST_F(MainWindow, MinimisedWindowIsRestored) {
    OpenOnServer();
    ShowWindow();
    ::ShowWindow(Handle(), SW_MINIMIZE);
    // Confirms the starting state. Without it the last check would also pass if minimising had
    // done nothing.
    ASSERT_TRUE(IsIconic(Handle()));
    ShowWindow();
    EXPECT_FALSE(IsIconic(Handle()));
}

TEST_F(MainWindow, NotificationOnTheJobSelectionPageOpensItAgainWithoutQuery) {
    OpenOnServer("Lab");
    ShowWindow();
    // The user is on a further page of the selection. The next notification has to match the page
    // in spite of its query, and then opens it without "page=2" and without the popup page's
    // location and client.
    PageCompletes(ztr.Url() + "/action/user/UserPrintJobSelectionAction?page=2");
    ShowWindow();
    EXPECT_EQ(ztr.Url() + "/action/user/UserPrintJobSelectionAction", LastNavigation());
}

TEST_F(MainWindow, NotificationOnAnotherServerPageOnlyShowsTheStatusText) {
    OpenOnServer();
    ShowWindow();
    PageCompletes(ztr.Url() + "/action/user/UserAccountAction");
    const size_t navigations = browser.Count("navigate2 ");
    // Notify and not ShowWindow, because ShowWindow waits for a page to complete, and here none
    // may be opened.
    Notify();
    EXPECT_EQ(navigations, browser.Count("navigate2 ")) << "the user's page stays";
    EXPECT_EQ(CMainWindow::kNewJobsText, StatusText());

    PageCompletes(ztr.Url() + "/action/user/UserPrintJobSelectionAction");
    EXPECT_EQ("", StatusText()) << "reaching the job selection page clears the text";
}

TEST_F(MainWindow, MenuPromptsAndToolTipsLeaveTheStatusBarToTheNewJobsText) {
    OpenOnServer();
    ShowWindow();
    PageCompletes(ztr.Url() + "/action/user/UserAccountAction");

    // The user walks the "&File" menu with the keyboard: each item's prompt shows in the
    // status bar while the menu is open.
    std::vector<std::string> prompts;
    bool simpleWhileOpen = false;
    // "#32768" is the window class of menus. A menu has no title to search for, hence the null
    // pointer.
    WindowDriver menu("#32768", nullptr, [&](HWND popup) {
        // The prompt is read before the arrow key is sent: the first round gets the item selected
        // on opening, the second the one below it. The pause lets the window's thread move the
        // selection before the next read.
        for (int step = 0; step < 2; ++step) {
            char text[256] = {};
            // In simple mode every index reads the simple pane.
            SendMessageA(window->StatusBar(), SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
            prompts.push_back(text);
            simpleWhileOpen = SendMessageA(window->StatusBar(), SB_ISSIMPLE, 0, 0) != 0;
            PostMessageA(popup, WM_KEYDOWN, VK_DOWN, 0);
            Sleep(200);
        }
        // The first Escape closes the popup and can leave the menu bar active. The further ones
        // end that state too; otherwise the modal menu loop would go on and the status bar would
        // stay in simple mode.
        PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 0);
        Sleep(100);
        PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageA(Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    });
    // This is what Alt+F produces. It is posted because the call would not return before the menu
    // is closed, and the driver's completion is awaited below.
    PostMessageA(Handle(), WM_SYSCOMMAND, SC_KEYMENU, 'f');
    ASSERT_TRUE(PumpUntil([&] { return menu.Done(); }));
    ASSERT_TRUE(menu.Found());
    shell_test::Pump(300);
    EXPECT_TRUE(simpleWhileOpen);
    EXPECT_EQ(std::vector<std::string>(
                  {"Refresh the view to show current status of print jobs", "Change connection settings"}),
              prompts);
    EXPECT_FALSE(StatusBarSimple()) << "the closed menu gives the status bar its parts back";

    // The toolbar's tooltip asks the window for a button's text.
    HWND tips = reinterpret_cast<HWND>(SendMessageA(window->ToolBar(), TB_GETTOOLTIPS, 0, 0));
    ASSERT_TRUE(tips);
    char tip[80] = {};
    TTTOOLINFOA tool = {};
    tool.cbSize = sizeof tool;
    // A toolbar registers its buttons with the tooltip under its own window handle and the
    // button's command id, so these two values pick out the Refresh button.
    tool.hwnd = window->ToolBar();
    tool.uId = ID_REFRESH;
    tool.lpszText = tip;
    SendMessageA(tips, TTM_GETTEXTA, sizeof tip, reinterpret_cast<LPARAM>(&tool));
    EXPECT_STREQ("Refresh View", tip);
    EXPECT_FALSE(StatusBarSimple());

    // Text written to a part stays hidden while the bar is in simple mode. The notification
    // therefore comes last, after the menu and the tooltip had their chance to leave the bar in
    // that mode.
    Notify();
    EXPECT_EQ(CMainWindow::kNewJobsText, StatusText());
    EXPECT_FALSE(StatusBarSimple()) << "the text is in the pane the user sees";
}

TEST_F(MainWindow, NotificationOnAPageOfAnotherHostOpensThePopupPage) {
    OpenOnServer();
    ShowWindow();
    // The page belongs to no known host, so the notification is free to replace it, unlike the
    // account page of the print server, which stays.
    PageCompletes("https://elsewhere.example/news");
    ShowWindow();
    EXPECT_EQ(Popup(), LastNavigation());
}

// The address reaches the view wide. One that the code page cannot carry is no known
// page, so a notification opens the popup page; its look-alike (a full-width solidus
// turned into "/") would pass for the server's account page, where a notification
// only shows the status text.
TEST_F(MainWindow, AddressTheCodePageCannotCarryIsNoKnownPage) {
    OpenOnServer();
    ShowWindow();
    const std::wstring address = win::ToWide(ztr.Url()) + L"\uFF0Faction/user/UserAccountAction";
    com::Variant url = com::Variant::FromString(address);
    window->View().OnNavigateComplete2(nullptr, &url);
    // An address that cannot be converted is stored as an empty string, not as the nearest match.
    // The empty page then counts as unknown in the notification that follows.
    EXPECT_STREQ("", controller->GetModel().GetCurrentPage());
    const size_t navigations = browser.Count("navigate2 ");
    Notify();
    ASSERT_TRUE(PumpUntil([&] { return browser.Count("navigate2 ") > navigations; }));
    EXPECT_EQ(Popup(), LastNavigation());
    EXPECT_EQ("", StatusText());
}

TEST_F(MainWindow, ServerLogoutLeadsStraightBackToThePopupPage) {
    OpenOnServer();
    ShowWindow();
    const size_t navigations = browser.Count("navigate2 ");
    // No notification is involved here: the completed logout page itself makes the window open the
    // popup page.
    PageCompletes(ztr.Url() + "/action/user/UserLogoutAction");
    ASSERT_TRUE(PumpUntil([&] { return browser.Count("navigate2 ") > navigations; }));
    EXPECT_EQ(Popup(), LastNavigation());
}

TEST_F(MainWindow, PollThatFindsJobsBringsTheWindowForward) {
    // The script has to be in place before the window opens, because polling starts with it. The
    // "jobs" answer comes second, after an ordinary "ok".
    ztr.Script({"ok", "jobs"});
    OpenOnServer();
    // Two completions are expected, the blank page from creation and the popup page, so the test
    // does not stop at a window that is visible but still empty.
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(Handle()) && browser.Count("complete ") >= 2; }));
    EXPECT_EQ(Popup(), LastNavigation());
    EXPECT_NE(std::string::npos, testing_support::ReadWholeFile(profile.File(".vlwebclient.log")).find("Refreshing view"));
}

TEST_F(MainWindow, ClosingHidesAndBlanksButNeverEndsTheProgram) {
    OpenOnServer();
    // Three ways to close: the close message, the window's own command and the system menu. The
    // window is shown anew for each, since closing it while hidden would prove nothing.
    for (UINT close : {0u, 1u, 2u}) {
        ShowWindow();
        const size_t completed = browser.Count("complete ");
        if (close == 0) PostMessageA(Handle(), WM_CLOSE, 0, 0);
        if (close == 1) window->PostCommand(ID_CLOSE_WINDOW);
        if (close == 2) PostMessageA(Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        // Hiding the window also opens about:blank, and waiting for that completion shows that the
        // close was fully handled before the checks run.
        ASSERT_TRUE(WaitNavigation(completed + 1));
        EXPECT_FALSE(IsWindowVisible(Handle())) << close;
        EXPECT_TRUE(IsWindow(Handle())) << close;
        EXPECT_EQ("about:blank", LastNavigation());
    }
    const auto commands = ztr.Commands();
    // The server hears nothing of a closed window, so it goes on treating the client as present.
    EXPECT_EQ(0, std::count(commands.begin(), commands.end(), "unregister"));
}

TEST_F(MainWindow, AnHourWithoutInputHidesTheWindow) {
    // Replaced before the window opens, so the stamps of the view and the later comparison use the
    // same clock.
    SetIdleClockForTesting(&FakeClock);
    OpenOnServer();
    ShowWindow();  // navigation stamps the fake "now"
    fakeNow = Later(fakeNow, 59);
    // Delivers the timer's message by hand instead of waiting for the real timer. The pump after
    // it gives a close posted too early the time to show.
    SendMessageA(Handle(), WM_TIMER, IDT_IDLE, 0);
    shell_test::Pump(300);
    EXPECT_TRUE(IsWindowVisible(Handle())) << "59 minutes";

    // 59 + 2 makes 61 minutes since the last navigation. The steps stay on either side of the hour
    // and do not settle what happens at exactly 60.
    fakeNow = Later(fakeNow, 2);
    SendMessageA(Handle(), WM_TIMER, IDT_IDLE, 0);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(Handle()); }));
    EXPECT_TRUE(PumpUntil([&] { return LastNavigation() == "about:blank"; }));

    // The next hour posts the close again; it changes nothing visible.
    const size_t navigations = browser.Count("navigate2 ");
    fakeNow = Later(fakeNow, 61);
    SendMessageA(Handle(), WM_TIMER, IDT_IDLE, 0);
    ASSERT_TRUE(PumpUntil([&] { return browser.Count("navigate2 ") > navigations; }));
    EXPECT_FALSE(IsWindowVisible(Handle()));
    EXPECT_TRUE(IsWindow(Handle()));
}

TEST_F(MainWindow, InputRestartsTheIdleHourButMouseMovesDoNot) {
    SetIdleClockForTesting(&FakeClock);
    OpenOnServer();
    ShowWindow();
    // A copy, because LastActivity() refers to the view's own value, which the click below
    // changes.
    const SYSTEMTIME start = window->View().LastActivity();
    fakeNow = Later(fakeNow, 30);
    MSG move = Message(window->View().Handle(), WM_MOUSEMOVE, 0);
    window->View().PreTranslateMessage(&move);
    // SYSTEMTIME has no comparison operator. It consists of WORD fields without padding, so
    // comparing the bytes compares the times.
    EXPECT_EQ(0, memcmp(&start, &window->View().LastActivity(), sizeof start));
    MSG click = Message(window->View().Handle(), WM_LBUTTONDOWN, MK_LBUTTON);
    window->View().PreTranslateMessage(&click);
    EXPECT_EQ(0, memcmp(&fakeNow, &window->View().LastActivity(), sizeof fakeNow));

    fakeNow = Later(fakeNow, 45);  // 75 minutes after the navigation, 45 after the click
    SendMessageA(Handle(), WM_TIMER, IDT_IDLE, 0);
    shell_test::Pump(300);
    EXPECT_TRUE(IsWindowVisible(Handle()));
}

TEST_F(MainWindow, InputFilterKeepsTheContextMenuAwayAndForwardsTheRest) {
    OpenOnServer();
    ShowWindow();
    HWND view = window->View().Handle();
    BYTE keys[256];
    // SetKeyboardState changes only this thread's table of keys, which is enough for code that
    // asks GetKeyState. The full table is read first so that just the Shift entry differs.
    GetKeyboardState(keys);
    // Only the press of the right button and F10 together with Shift are consumed, in the plain
    // and the system key variants. The release of the right button, F10 alone and Shift with
    // another key all go on to the control.
    const struct {
        UINT message;
        WPARAM wParam;
        bool shift;
        bool consumed;
    } cases[] = {
        {WM_RBUTTONDOWN, MK_RBUTTON, false, true},
        {WM_RBUTTONDBLCLK, MK_RBUTTON, false, true},
        {WM_RBUTTONUP, 0, false, false},
        {WM_KEYDOWN, VK_F10, true, true},
        {WM_KEYUP, VK_F10, true, true},
        {WM_SYSKEYDOWN, VK_F10, true, true},
        {WM_SYSKEYUP, VK_F10, true, true},
        {WM_SYSKEYDOWN, VK_F10, false, false},
        {WM_KEYDOWN, 'A', true, false},
        {WM_LBUTTONDOWN, MK_LBUTTON, false, false},
        {WM_MOUSEWHEEL, 0, false, false},
        {WM_MOUSEMOVE, 0, false, false},
    };
    for (const auto& c : cases) {
        // The high bit marks a key as held down.
        keys[VK_SHIFT] = c.shift ? 0x80 : 0;
        SetKeyboardState(keys);
        const size_t forwarded = browser.Count("accelerator ");
        MSG message = Message(view, c.message, c.wParam);
        EXPECT_EQ(c.consumed, window->PreTranslateMessage(&message)) << c.message << " " << c.wParam;
        // A consumed message must not reach the control at all, and any other must reach it
        // exactly once.
        EXPECT_EQ(forwarded + (c.consumed ? 0 : 1), browser.Count("accelerator ")) << c.message;
        if (!c.consumed) {
            // The record holds the message and its wParam in decimal, so WM_KEYDOWN with 'A' reads
            // "256 65".
            EXPECT_EQ(std::to_string(c.message) + " " + std::to_string(c.wParam),
                      browser.Records("accelerator ").back());
        }
        // A message that is neither keyboard nor mouse input has to pass through while Shift is
        // held as well.
        MSG other = Message(view, WM_PAINT, 0);
        EXPECT_FALSE(window->PreTranslateMessage(&other));
    }
    // Releases Shift again, or later tests on this thread would find it still held.
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
}

TEST_F(MainWindow, OnlyKeyboardAndMouseMessagesAreLookedAt) {
    SetIdleClockForTesting(&FakeClock);
    OpenOnServer();
    ShowWindow();
    HWND view = window->View().Handle();
    // The numbers sit at the edges of two ranges: 0x0108 is the last keyboard message looked at
    // and 0x0109 is not, 0x020D is the last mouse message and 0x020E is not. 0x00FF and 0x01FF lie
    // just below the ranges.
    const struct {
        UINT message;
        bool lookedAt;
    } cases[] = {
        {0x00FF, false}, {WM_KEYDOWN, true},      {WM_CHAR, true},       {0x0108, true},  {0x0109, false},
        {0x01FF, false}, {WM_LBUTTONUP, true},    {WM_MOUSEWHEEL, true}, {0x020D, true},  {0x020E, false},
    };
    for (const auto& c : cases) {
        // Moves on a minute for each case, so that a stamp left by the case before cannot be taken
        // for a new one.
        fakeNow = Later(fakeNow, 1);
        const size_t forwarded = browser.Count("accelerator ");
        MSG message = Message(view, c.message, 0);
        window->View().PreTranslateMessage(&message);
        EXPECT_EQ(forwarded + (c.lookedAt ? 1 : 0), browser.Count("accelerator ")) << std::hex << c.message;
        EXPECT_EQ(c.lookedAt, memcmp(&fakeNow, &window->View().LastActivity(), sizeof fakeNow) == 0)
            << std::hex << c.message << " counts as activity";
    }
}

TEST_F(MainWindow, F5AndTheMenuRefreshTheView) {
    OpenOnServer();
    ShowWindow();
    // Posted, not sent, so that the key passes through the message loop, where keys are translated
    // before they are dispatched. The refresh count is a running total, hence 1 here and 2 after
    // the menu command.
    PostMessageA(window->View().Handle(), WM_KEYDOWN, VK_F5, 0);
    ASSERT_TRUE(PumpUntil([&] { return browser.Count("refresh") == 1; }));
    window->PostCommand(ID_REFRESH);
    ASSERT_TRUE(PumpUntil([&] { return browser.Count("refresh") == 2; }));
}

TEST_F(MainWindow, PageRestartClosesTheWindowThroughItsExternalObject) {
    OpenOnServer();
    ShowWindow();
    const std::string handle = std::to_string(reinterpret_cast<LONG_PTR>(Handle()));
    // The page has not set a window handle yet, so it reads 0, and event 2 leaves the window open.
    browser.Page({"doevent 2", "readhwnd"});
    ASSERT_TRUE(PumpUntil([&] { return browser.Count("hwnd=") == 1; }));
    EXPECT_EQ("0", browser.Records("hwnd=")[0]);
    EXPECT_EQ("2 0x00000000", browser.Records("doevent ")[0]);
    EXPECT_TRUE(IsWindowVisible(Handle()));

    // The order matters: the page stores the handle, reads it back and only then raises event 1,
    // which closes the window that the handle names.
    browser.Page({"hwnd " + handle, "readhwnd", "doevent 1"});
    ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(Handle()); }));
    // Index 1 is the second reading; the first, taken before the handle was set, is still in the
    // records.
    EXPECT_EQ(handle, browser.Records("hwnd=")[1]);
    EXPECT_TRUE(PumpUntil([&] { return LastNavigation() == "about:blank"; }));
    EXPECT_TRUE(IsWindow(Handle())) << "the program keeps running";
}

TEST_F(MainWindow, CompletedAddressIsStoredCutTo2047Characters) {
    OpenOnServer();
    const std::string longAddress = ztr.Url() + "/action/user/UserAccountAction?" + std::string(3000, 'q');
    PageCompletes(longAddress);
    // A longer address is cut and kept, not refused, so the stored page still begins with the
    // server's address and the action.
    EXPECT_EQ(longAddress.substr(0, 2047), controller->GetModel().GetCurrentPage());
}

TEST_F(MainWindow, CancelledLogoffDoesNotTurnTheNextCloseIntoAnExit) {
    OpenOnServer();
    SendMessageA(Handle(), WM_QUERYENDSESSION, 0, 0);
    // FALSE means that the session does not end after all, for instance because another program
    // refused. The exit must not stay marked, or the next click on the close box would end the
    // program.
    SendMessageA(Handle(), WM_ENDSESSION, FALSE, 0);
    EXPECT_FALSE(window->IsExiting());
    PostMessageA(Handle(), WM_CLOSE, 0, 0);
    shell_test::Pump(300);
    EXPECT_TRUE(IsWindow(Handle()));

    SendMessageA(Handle(), WM_ENDSESSION, TRUE, 0);
    EXPECT_TRUE(window->IsExiting());
    EXPECT_TRUE(IsWindow(Handle())) << "the end of the session only marks the exit";
    // With the exit marked, the same message that only hid the window above now destroys it and
    // unregisters the client.
    PostMessageA(Handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !window->IsWindow(); }));
    EXPECT_EQ("unregister", ztr.Commands().back());
}

TEST_F(MainWindow, QuitUnregistersRemovesTheIconAndReleasesTheLocks) {
    OpenOnServer();
    // Handle, client id and lock count are taken before the quit, because the checks below need
    // them once the window is gone.
    HWND handle = Handle();
    EXPECT_TRUE(window->IsIconInstalled());
    EXPECT_TRUE(TrayIconPresent(handle, IDR_TRAYPOPUP));
    const std::string clientId = controller->GetClientId();
    const LONG locks = com::LocalServer::LockCount();

    window->PostCommand(ID_EXIT);
    ASSERT_TRUE(PumpUntil([&] { return !window->IsWindow(); }));
    const auto requests = ztr.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ("unregister", requests.back().Field("command"));
    // Field() gives the value as it was sent, still form-encoded, so the expected id has to be
    // encoded too.
    EXPECT_EQ(FormEncode(clientId.c_str()), requests.back().Field("client"));
    EXPECT_FALSE(TrayIconPresent(handle, IDR_TRAYPOPUP));
    EXPECT_EQ(locks - 2, com::LocalServer::LockCount()) << "the window's lock and its view's Popup object";
    EXPECT_EQ(5000u, server->ShutdownTimeout()) << "the Popup object still held a lock when the window let go";
    EXPECT_EQ(1u, browser.Count("release")) << "the control went with the window, not with the window object";
}

// A poll in flight when the user quits. The poll's exchange ends before "unregister" goes
// out, so the server receives nothing from the client after it, and the quit still ends
// within the poll's receive time-out.
class QuitWithAPollInFlight : public MainWindow {
protected:
    static constexpr DWORD kReceiveTimeoutMs = 4000;

    void SetUp() override {
        MainWindow::SetUp();
        // A skip or a failed assertion leaves only the base class's SetUp, so without this check
        // the window would be opened on an incomplete fixture.
        if (IsSkipped() || HasFatalFailure()) return;
        // Replaces the base fixture's 3000 ms, and does so before the window opens so that the
        // first poll already uses it.
        controller->SetReceiveTimeoutMsForTesting(kReceiveTimeoutMs);
        OpenOnServer();
        before_ = ztr.Requests().size();
    }
    // Quits, then answers what the server received from the poll in flight on: its
    // commands in the order it read them. A take still unread when "unregister" went out
    // is read at the end of its stall.
    std::vector<std::string> QuitAndReadCommands() {
        const auto start = std::chrono::steady_clock::now();
        window->PostCommand(ID_EXIT);
        EXPECT_TRUE(PumpUntil([&] { return !window->IsWindow(); }));
        took_ = std::chrono::steady_clock::now() - start;
        // The window can be gone while the server still has a request to read, so this waits, with
        // a limit, until both expected requests have arrived.
        PumpUntil([&] { return ztr.Requests().size() >= before_ + 2; }, 10);
        const auto all = ztr.Commands();
        // Drops the commands from before the poll: with before_ at 1 and three commands in all,
        // the last two remain. The min keeps the iterator inside the vector if fewer commands than
        // that came back.
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(before_, all.size())),
                                        all.end());
    }
    // The receive time-out, and time for the unregistration on a loaded machine.
    void ExpectTheQuitBounded() const { EXPECT_LT(took_, std::chrono::milliseconds(kReceiveTimeoutMs + 6000)); }

    size_t before_ = 0;
    // Time from posting the exit to the end of the window. It has to stay under 4000 + 6000 ms,
    // ten seconds.
    std::chrono::steady_clock::duration took_{};
};

TEST_F(QuitWithAPollInFlight, ATakeTheServerReadsLateIsAnsweredBeforeTheUnregistration) {
    // A loaded server: the take the client wrote waits unread for 1.5 seconds.
    ztr.StallNextConnection(1500);
    // Quitting before the connection is stalled would test an idle client instead of one with a
    // poll in flight.
    ASSERT_TRUE(PumpUntil([&] { return ztr.ConnectionStalled(); }));
    EXPECT_EQ((std::vector<std::string>{"take", "unregister"}), QuitAndReadCommands());
    ExpectTheQuitBounded();
}

TEST_F(QuitWithAPollInFlight, ATakeTheServerNeverAnswersEndsWithinTheReceiveTimeOut) {
    ztr.Script({"silent"});
    ASSERT_TRUE(PumpUntil([&] { return ztr.ScriptUsed(); }));  // the take is read and held
    // The take gets no answer, so the client has to give it up by its own time-out, and
    // "unregister" still goes out after it.
    EXPECT_EQ((std::vector<std::string>{"take", "unregister"}), QuitAndReadCommands());
    ExpectTheQuitBounded();
}

TEST_F(MainWindow, NewJobsAfterTheWindowIsGonePostNothing) {
    OpenOnServer();
    window->PostCommand(ID_EXIT);
    ASSERT_TRUE(PumpUntil([&] { return !window->IsWindow(); }));
    // Starts with the failing value, so the test cannot pass unless the thread really looked. The
    // look has to happen on that same thread, because each thread has its own message queue.
    bool posted = true;
    std::thread poll([&] {
        window->OnNewJobs();
        MSG message;
        posted = PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) != FALSE;
    });
    poll.join();
    EXPECT_FALSE(posted) << "a post to no window lands in the poll thread's own queue";
}

TEST_F(MainWindow, LastLockOfTheWindowEndsTheServerAtOnce) {
    OpenOnServer();
    // Without a Popup object in the view the window's lock is the last one.
    SendMessageA(window->View().Handle(), WM_DESTROY, 0, 0);
    // Sending WM_DESTROY to the view made it drop its control and the Popup object along with that
    // object's lock, which leaves the one taken in Open.
    ASSERT_EQ(1, com::LocalServer::LockCount());
    window->PostCommand(ID_EXIT);
    ASSERT_TRUE(PumpUntil([&] { return !window->IsWindow(); }));
    // When the last lock goes with the window, the shutdown delay becomes 0. In the quit test
    // above another lock is still held at that moment, and the delay stays at 5000.
    EXPECT_EQ(0u, server->ShutdownTimeout());
    EXPECT_EQ(0u, server->Pause());
    EXPECT_EQ(0, com::LocalServer::LockCount());
}

TEST_F(MainWindow, TrayMenuHasOpenInBoldAndDoubleClickOpens) {
    OpenOnServer();
    // RegisterWindowMessageA gives the same number for the same text throughout the session, so
    // the test gets the id that the window registered.
    const UINT callback = RegisterWindowMessageA("WM_TRAYICON");
    std::vector<std::string> items;
    UINT defaultItem = 0;
    WindowDriver menu("#32768", nullptr, [&](HWND popup) {
        // The popup is known only by its window, and MN_GETHMENU yields the menu handle behind it,
        // from which the items can be read.
        auto handle = reinterpret_cast<HMENU>(SendMessageA(popup, MN_GETHMENU, 0, 0));
        for (int i = 0; i < GetMenuItemCount(handle); ++i) {
            char text[64] = {};
            GetMenuStringA(handle, i, text, sizeof text, MF_BYPOSITION);
            // A separator has id 0 and no text, so it appears as "0:" in the list and its position
            // is checked as well.
            items.push_back(std::to_string(GetMenuItemID(handle, i)) + ":" + text);
        }
        // Windows draws the default item in bold. Asking for it with FALSE returns the command id
        // and not the position.
        defaultItem = GetMenuDefaultItem(handle, FALSE, 0);
        PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    // wParam carries the icon's id and lParam the mouse message. It is posted because the menu is
    // modal and a direct send would block this thread until it closes.
    PostMessageA(Handle(), callback, IDR_TRAYPOPUP, WM_RBUTTONUP);
    ASSERT_TRUE(PumpUntil([&] { return menu.Done(); }));
    ASSERT_TRUE(menu.Found());
    EXPECT_EQ(std::vector<std::string>({std::to_string(ID_OPEN) + ":&Open", "0:", std::to_string(ID_PREFERENCES) + ":Preferences",
                                        std::to_string(ID_ABOUT) + ":About", "0:", std::to_string(ID_EXIT) + ":Quit"}),
              items);
    EXPECT_EQ(static_cast<UINT>(ID_OPEN), defaultItem);
    EXPECT_FALSE(IsWindowVisible(Handle())) << "closing the menu chose nothing";

    PostMessageA(Handle(), callback, IDR_TRAYPOPUP + 1, WM_LBUTTONDBLCLK);  // another icon's
    shell_test::Pump(300);
    EXPECT_FALSE(IsWindowVisible(Handle()));
    PostMessageA(Handle(), callback, IDR_TRAYPOPUP, WM_LBUTTONDBLCLK);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(Handle()); }));
    EXPECT_EQ(Popup(), LastNavigation());
}

TEST_F(MainWindow, TrayMenuQuitEndsTheWindow) {
    OpenOnServer();
    WindowDriver menu("#32768", nullptr, [&](HWND popup) {
        PostMessageA(popup, WM_KEYDOWN, VK_UP, 0);  // from no selection: the last item, "Quit"
        // Return chooses the selected item, so the exit takes the path of a real menu choice and
        // not that of a posted command.
        PostMessageA(popup, WM_KEYDOWN, VK_RETURN, 0);
    });
    PostMessageA(Handle(), RegisterWindowMessageA("WM_TRAYICON"), IDR_TRAYPOPUP, WM_RBUTTONUP);
    ASSERT_TRUE(PumpUntil([&] { return !window->IsWindow(); }));
    EXPECT_EQ("unregister", ztr.Commands().back());
}

TEST_F(MainWindow, TrayTipIsCutTo127Characters) {
    OpenOnServer();
    // Opening the window already installed an icon, so that one is removed before the test
    // installs its own with the long tip.
    window->RemoveIcon();
    const std::string tip(200, 't');
    ASSERT_TRUE(window->InstallIcon(tip.c_str(), nullptr, 7));
    // The tip field of the notification icon structure has 128 characters, one of which is the
    // terminator.
    EXPECT_EQ(std::string(127, 't'), window->TrayTip());
    EXPECT_TRUE(window->RemoveIcon());
    EXPECT_FALSE(window->RemoveIcon()) << "only an installed icon is removed";
}

TEST_F(MainWindow, NoTrayIconSwitchLeavesTheNotificationAreaAlone) {
    // Has to come before the window is created, because the icon is installed while the window
    // opens.
    controller->SetTrayIcon(false);
    OpenOnServer();
    EXPECT_FALSE(window->IsIconInstalled());
    EXPECT_FALSE(TrayIconPresent(Handle(), IDR_TRAYPOPUP));
}

// ----- dialogs -----

struct Control {
    bool enabled;
    std::string text;
    bool checked;
};

// Also serves controls that are no check boxes, which simply read as unchecked. The text is cut to
// 511 characters.
Control Read(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    char text[512] = {};
    GetWindowTextA(item, text, sizeof text);
    return {IsWindowEnabled(item) != FALSE, text, IsDlgButtonChecked(dialog, id) == BST_CHECKED};
}

TEST_F(MainWindow, WithoutServerThePreferencesComeInsteadOfAPage) {
    int shown = 0;
    // The first round covers the start without a server and the second a notification. Each has
    // its own driver, ready before the dialog can come.
    for (int round = 0; round < 2; ++round) {
        WindowDriver preferences("#32770", "Preferences", [&](HWND dialog) {
            ++shown;
            Press(dialog, IDCANCEL);
        });
        if (round == 0) {
            Open("");
        } else {
            Notify();
        }
        ASSERT_TRUE(PumpUntil([&] { return preferences.Done(); }));
        shell_test::Pump(200);
    }
    EXPECT_EQ(2, shown);
    // The blank page from creation is recorded as "navigate" and does not count here.
    EXPECT_EQ(0u, browser.Count("navigate2 "));
    EXPECT_FALSE(IsWindowVisible(Handle()));
}

TEST_F(MainWindow, PreferencesEnableStatesFollowTheWritableKeys) {
    OpenOnServer();
    // The flags mark the settings key, the user's Run key and the machine's Run key as read-only,
    // in this order.
    const struct {
        bool settings, run, machineRun;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, false},
                 {false, false, true},  {true, true, false},  {true, true, true}};
    for (const auto& c : cases) {
        controller->GetModel().SetReadOnlyForTesting(c.settings, c.run, c.machineRun);
        Control server{}, location{}, autoStart{}, allUsers{}, ok{}, cancel{};
        // The states are copied out while the dialog is open and compared after it has closed, so
        // a failed check cannot leave the dialog waiting.
        Preferences([&](HWND dialog) {
            server = Read(dialog, IDC_SERVER);
            location = Read(dialog, IDC_LOCATION);
            autoStart = Read(dialog, IDC_AUTOSTART);
            allUsers = Read(dialog, IDC_ALLUSERS);
            ok = Read(dialog, IDOK);
            cancel = Read(dialog, IDCANCEL);
            Press(dialog, IDCANCEL);
        });
        EXPECT_EQ(!c.settings, server.enabled);
        EXPECT_EQ(!c.settings, location.enabled);
        EXPECT_EQ(!c.run, autoStart.enabled);
        EXPECT_EQ(!c.machineRun, allUsers.enabled);
        // One writable key of the first two is enough for OK: with only the settings locked it is
        // enabled, with both locked it is disabled, even in the case where the machine's Run key
        // can be written.
        EXPECT_EQ(!c.settings || !c.run, ok.enabled);
        EXPECT_TRUE(cancel.enabled);
        EXPECT_EQ(ztr.Url(), server.text);
    }
}

TEST_F(MainWindow, EnterCannotAcceptWhenNothingCanBeWritten) {
    OpenOnServer();
    controller->GetModel().SetReadOnlyForTesting(true, true, false);
    Preferences([&](HWND dialog) {
        SetDlgItemTextA(dialog, IDC_SERVER, "changed.example");
        // The command reaches the dialog although the button is disabled, so the handler itself
        // has to refuse it. Cancel then ends the dialog, which must still be open.
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);  // what Enter sends
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(ztr.Url(), controller->GetModel().GetServer());
}

TEST_F(MainWindow, PreferencesOkNormalisesSavesAndReconnects) {
    OpenOnServer("Lab");
    // A second server with its own request list, so the requests after OK show which of the two
    // the connector talks to.
    ZtrStandIn secure{true};
    Control shown{};
    // The https stand-in's address typed with backslashes.
    std::string typed = secure.Url() + "\\";
    for (char& ch : typed)
        if (ch == '/') ch = '\\';
    Preferences([&](HWND dialog) {
        shown = Read(dialog, IDC_LOCATION);
        SetDlgItemTextA(dialog, IDC_SERVER, typed.c_str());
        // 45 characters over the limit; the checks below expect the first 255 in the model and in
        // the registry alike.
        SetDlgItemTextA(dialog, IDC_LOCATION, std::string(300, 'L').c_str());
        CheckDlgButton(dialog, IDC_AUTOSTART, BST_CHECKED);
        Press(dialog, IDOK);
    });
    EXPECT_EQ("Lab", shown.text);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(Handle()); })) << "the notification that follows OK";

    const VLPopupModel& model = controller->GetModel();
    EXPECT_EQ(secure.Url(), model.GetServer()) << "forward slashes, one trailing slash dropped";
    EXPECT_EQ(std::string(255, 'L'), model.GetLocationId());
    EXPECT_TRUE(model.IsAutoStart());
    EXPECT_EQ(secure.Url(), GetValue(HKEY_CURRENT_USER, "SOFTWARE\\Velmora", "Server", 0));
    EXPECT_EQ(std::string(255, 'L'), GetValue(HKEY_CURRENT_USER, "SOFTWARE\\Velmora", "LocationId", 0));
    EXPECT_NE("<absent>", GetValue(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "vlpopup", 0));
    // A position of 0 means that the address starts with this text. The start is enough, as the
    // whole location is 255 characters long.
    EXPECT_EQ(0u, LastNavigation().find(secure.Url() + "/action/user/UserPopupAction?locationId=LLL"));

    const size_t plainRequests = ztr.Requests().size();
    ASSERT_TRUE(PumpUntil([&] { return !secure.Requests().empty(); })) << "the connector polls the new server";
    EXPECT_EQ("take", secure.Requests()[0].Field("command"));
    shell_test::Pump(600);
    EXPECT_LE(ztr.Requests().size(), plainRequests + 1) << "at most the exchange that was running";
}

TEST_F(MainWindow, PreferencesSaveFailureIsShownAndTheReconnectStillFollows) {
    OpenOnServer();
    ZtrStandIn secure{true};
    // Lives until the end of the test, so the key is missing while OK saves, and the destructor
    // puts it back even if an assertion ends the test early.
    RunKeyAway noRunKey;
    ASSERT_TRUE(noRunKey.Removed());
    std::vector<std::string> texts;
    HWND owner = nullptr;
    // Waits from before the Preferences open, because the box follows from pressing OK there. Both
    // windows have the dialog class "#32770" and are told apart by their titles.
    WindowDriver failure("#32770", "Settings cannot be Saved", [&](HWND box) {
        texts = StaticTexts(box);
        owner = GetWindow(box, GW_OWNER);
        Press(box, IDOK);
    });
    Preferences([&](HWND dialog) {
        SetDlgItemTextA(dialog, IDC_SERVER, secure.Url().c_str());
        Press(dialog, IDOK);
    });
    ASSERT_TRUE(PumpUntil([&] { return failure.Done(); }));
    ASSERT_TRUE(failure.Found());
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(),
                                     "Settings could not be saved to the registry.\n\nIf using Windows Vista, Windows 7, "
                                     "or Windows Server 2008, please start this program using 'Run as Administrator'."));
    EXPECT_EQ(Handle(), owner);

    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(Handle()); })) << "the notification that follows OK";
    EXPECT_EQ(secure.Url(), controller->GetModel().GetServer()) << "the new values stay in the model";
    // The location is empty and is left out of the address, so the client is the first field after
    // the question mark.
    EXPECT_EQ(0u, LastNavigation().find(secure.Url() + "/action/user/UserPopupAction?client="));
    ASSERT_TRUE(PumpUntil([&] { return !secure.Requests().empty(); })) << "the connector polls the new server";
}

// The fields are read wide. A value that the code page cannot carry is refused in the
// dialog, which names the field and stays open; nothing is stored, never the look-alike
// ("https://ztr\..\x" for the full-width reverse solidus, "Lab" for "L" U+0101 "b").
TEST_F(MainWindow, PreferencesRefuseWhatTheCodePageCannotCarry) {
    OpenOnServer("Lab");
    // Each case spoils one field and gives the other a new, valid value. Finding the old values
    // afterwards shows that the valid field was not stored on its own either.
    const struct {
        int field;
        const wchar_t* server;
        const wchar_t* location;
        const char* message;
    } cases[] = {
        {IDC_SERVER, L"https://ztr\uFF3C..\uFF3Cx", L"Lab 2",
         "The server URL holds a character that the system code page cannot represent.\n\nPlease type it with other "
         "characters."},
        {IDC_LOCATION, L"https://print.example", L"L\u0101b",
         "The Location ID holds a character that the system code page cannot represent.\n\nPlease type it with other "
         "characters."},
    };
    for (const auto& c : cases) {
        std::vector<std::string> texts;
        HWND owner = nullptr, focus = nullptr, dialogAfter = nullptr, field = nullptr;
        bool openAfter = false;
        Preferences([&](HWND dialog) {
            SetDlgItemTextW(dialog, IDC_SERVER, c.server);
            SetDlgItemTextW(dialog, IDC_LOCATION, c.location);
            // Set up inside the action of the outer driver and before OK is pressed, since the
            // refusal box opens on top of the dialog while that press is being handled.
            WindowDriver refusal("#32770", "Settings cannot be Saved", [&](HWND box) {
                texts = StaticTexts(box);
                owner = GetWindow(box, GW_OWNER);
                Press(box, IDOK);
            });
            Press(dialog, IDOK);
            // Waits until the box has been answered; the state of the dialog is only of interest
            // after that. The pause below lets it take the focus back.
            refusal.Join();
            Sleep(300);
            openAfter = IsWindow(dialog) && IsWindowVisible(dialog);
            GUITHREADINFO gui = {};
            gui.cbSize = sizeof gui;
            // GetFocus would answer only for the calling thread, so the focus is asked of the
            // thread that owns the dialog.
            if (GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &gui)) focus = gui.hwndFocus;
            // These handles are noted before Cancel destroys the dialog. Afterwards they are only
            // compared, not used as windows.
            dialogAfter = dialog;
            field = GetDlgItem(dialog, c.field);
            Press(dialog, IDCANCEL);
        });
        EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), c.message)) << c.message;
        EXPECT_EQ(dialogAfter, owner);
        EXPECT_TRUE(openAfter) << "the dialog stays open";
        EXPECT_EQ(field, focus) << "on the field to type again";
        const VLPopupModel& model = controller->GetModel();
        EXPECT_EQ(ztr.Url(), model.GetServer());
        EXPECT_STREQ("Lab", model.GetLocationId());
        EXPECT_EQ("<absent>", GetValue(HKEY_CURRENT_USER, "SOFTWARE\\Velmora", "Server", 0));
        EXPECT_EQ("<absent>", GetValue(HKEY_CURRENT_USER, "SOFTWARE\\Velmora", "LocationId", 0));
    }
}

TEST_F(MainWindow, PreferencesTurnsABareHostIntoAnHttpsAddress) {
    OpenOnServer();
    Preferences([&](HWND dialog) {
        SetDlgItemTextA(dialog, IDC_SERVER, "print-01.example");
        Press(dialog, IDOK);
    });
    EXPECT_STREQ("https://print-01.example:7773", controller->GetModel().GetServer());
}

TEST_F(MainWindow, PreferencesRefusedServerLeavesTheConnectorClosed) {
    OpenOnServer();
    Preferences([&](HWND dialog) {
        SetDlgItemTextA(dialog, IDC_SERVER, "ftp://ztr.example");
        Press(dialog, IDOK);
    });
    // Lets an exchange that was already running finish, so that it does not count against the
    // connector below.
    shell_test::Pump(500);
    const size_t requests = ztr.Requests().size();
    shell_test::Pump(1500);  // several poll cycles
    EXPECT_EQ(requests, ztr.Requests().size()) << "no request reaches the previous host";
    EXPECT_FALSE(controller->GetConnector()->IsOpen());
}

TEST_F(MainWindow, PreferencesCancelChangesNothing) {
    OpenOnServer("Lab");
    // Gives the model a known value that differs from the ticked box, so an unwanted save would
    // show.
    controller->GetModel().SetAutoStart(false);
    Preferences([&](HWND dialog) {
        SetDlgItemTextA(dialog, IDC_SERVER, "changed.example");
        SetDlgItemTextA(dialog, IDC_LOCATION, "Changed");
        CheckDlgButton(dialog, IDC_AUTOSTART, BST_CHECKED);
        CheckDlgButton(dialog, IDC_ALLUSERS, BST_CHECKED);
        PostMessageA(dialog, WM_CLOSE, 0, 0);  // the close box
    });
    shell_test::Pump(300);
    const VLPopupModel& model = controller->GetModel();
    EXPECT_EQ(ztr.Url(), model.GetServer());
    EXPECT_STREQ("Lab", model.GetLocationId());
    EXPECT_FALSE(model.IsAutoStart());
    EXPECT_FALSE(model.IsAllUsers());
    EXPECT_EQ("<absent>", GetValue(HKEY_CURRENT_USER, "SOFTWARE\\Velmora", "Server", 0));
    EXPECT_FALSE(IsWindowVisible(Handle()));
}

TEST_F(MainWindow, AboutShowsTheVersion) {
    OpenOnServer();
    // Both ways to end the box are tried, and the completed driver shows that each of them really
    // closes it.
    for (int close : {IDOK, IDCANCEL}) {
        std::string version, caption;
        WindowDriver about("#32770", "About", [&](HWND dialog) {
            version = Read(dialog, IDC_VERSION).text;
            caption = shell_test::WindowText(dialog);
            if (close == IDOK)
                Press(dialog, IDOK);
            else
                PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);  // Escape
        });
        window->PostCommand(ID_ABOUT);
        ASSERT_TRUE(PumpUntil([&] { return about.Done(); }));
        EXPECT_EQ("WebClient v25.01.31", version);
        EXPECT_EQ("About", caption);
    }
}

// ----- the view alone -----

class View : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        // As in the quit fixture, a skip or failure in the base class has to be noticed here
        // before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        parent = CreateWindowExA(0, "STATIC", "view parent", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
    }
    void TearDown() override {
        // The view is a child of `parent` and goes first; the base class then ends the main
        // window.
        view.reset();
        if (parent) DestroyWindow(parent);
        shell_test::StandInBrowser::PointWebBrowserAtStandIn(true);
        MainWindow::TearDown();
    }
    // `text` tells the view what to create: an address gives the browser control showing that
    // page, a class id in braces gives that class.
    void Create(const char* text) {
        view = std::make_unique<CVLPopupView>();
        RECT rect = {0, 0, 300, 200};
        ASSERT_TRUE(view->Create(parent, &rect, text, WS_CHILD | WS_VISIBLE, 0));
    }
    HWND parent = nullptr;
    std::unique_ptr<CVLPopupView> view;
};

TEST_F(View, CreatesTheRealWebBrowserControl) {
    // Has to come before Create, because the class is looked up when the view makes its control.
    shell_test::StandInBrowser::PointWebBrowserAtStandIn(false);
    Create("about:blank");
    EXPECT_EQ(0u, browser.Count("create")) << "not the stand-in";
    auto control = view->Control<IWebBrowser2>();
    ASSERT_TRUE(control) << "the WebBrowser control answers IWebBrowser2";
    auto persist = view->Control<IPersist>();
    ASSERT_TRUE(persist);
    CLSID clsid = {};
    ASSERT_HRESULT_SUCCEEDED(persist->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(CLSID_WebBrowser, clsid));
    EXPECT_TRUE(view->PopupObject()) << "its pages get a Popup object";
    EXPECT_TRUE(view->IsConnected()) << "the sink found the control's default source interface";
}

TEST_F(View, NavigatingWithoutAControlFailsAndLeavesTheIdleClock) {
    SetIdleClockForTesting(&FakeClock);
    // No control can be made from this class id, yet the view window itself is created; the
    // failure shows only in ControlCreationResult().
    Create("{00000000-0000-0000-0000-0000000000AA}");
    EXPECT_TRUE(FAILED(view->ControlCreationResult()));
    const SYSTEMTIME before = view->LastActivity();
    fakeNow = Later(fakeNow, 10);
    EXPECT_TRUE(FAILED(view->Navigate("https://ztr:7773/")));
    // Without a control this must do nothing at all, and in particular not stamp the idle clock,
    // which the comparison below covers together with Navigate.
    view->Refresh();
    EXPECT_EQ(0, memcmp(&before, &view->LastActivity(), sizeof before));
}

TEST_F(View, NavigationAndRefreshStampTheIdleClock) {
    SetIdleClockForTesting(&FakeClock);
    Create("about:blank");
    fakeNow = Later(fakeNow, 10);
    EXPECT_HRESULT_SUCCEEDED(view->Navigate("https://ztr:7773/"));
    // The clock goes from 09:05 to 09:15 and then to 09:25, so the minute alone tells the stamps
    // apart.
    EXPECT_EQ(fakeNow.wMinute, view->LastActivity().wMinute);
    fakeNow = Later(fakeNow, 10);
    view->Refresh();
    EXPECT_EQ(fakeNow.wMinute, view->LastActivity().wMinute);
}

TEST_F(View, ControlIsReleasedWhenTheWindowGoes) {
    Create("about:blank");
    ASSERT_EQ(1u, browser.Count("create"));
    // Destroys only the window. The view object stays alive, so a reference it kept would show as
    // a missing "release".
    DestroyWindow(view->Handle());
    const auto records = browser.Records();
    // Guards the step back by two records in the next check, which would leave the vector if there
    // were fewer.
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(std::vector<std::string>({"close", "release"}), std::vector<std::string>(records.end() - 2, records.end()))
        << "closed, and no reference of the host keeps it while the view object lives on";
}

// A control that deactivates without telling its site: the host's own release of the
// in-place object is all that lets the control go.
TEST_F(View, ControlIsReleasedWhenItDoesNotReportItsDeactivation) {
    // Set before Create so that the control is made in this mode, and taken back when the test
    // ends.
    testing_support::ScopedEnv mode("VLN_BROWSER_MODE", "skip-oninplacedeactivate");
    Create("about:blank");
    ASSERT_EQ(1u, browser.Count("create"));
    DestroyWindow(view->Handle());
    EXPECT_EQ(1u, browser.Count("close"));
    EXPECT_EQ(1u, browser.Count("release")) << "a reference of the host keeps the control";
}

TEST_F(View, TitleIsFixed) {
    Create("about:blank");
    BSTR title = view->GetTitle();
    EXPECT_STREQ(L"Velmora WebClient", title);
    // The caller owns the returned string and has to free it.
    SysFreeString(title);
}

}  // namespace
