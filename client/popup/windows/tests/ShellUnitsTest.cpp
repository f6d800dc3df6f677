// The shell's pieces without its window: the command line, the page addresses and
// their decision table, the COM server's shutdown monitor and the Popup object.
#include "ShellTestSupport.h"

#include "VLPopupController.h"
#include "mainwindow.h"
#include "popup.h"
#include "popupapp.h"
#include "resource.h"

#include <com/LocalServer.h>
#include <com/Module.h>
#include <ui/MessageLoop.h>
#include <win/Text.h>

#include <gtest/gtest.h>
#include <olectl.h>

#include <string>
#include <vector>

using shell_test::WindowDriver;

namespace {

// ----- command line -----

std::vector<std::wstring> Texts(const wchar_t* line) {
    // Keeps just the text of each switch, in line order, so that a table row can compare the whole
    // result at once.
    std::vector<std::wstring> texts;
    for (const auto& s : CommandSwitches(line)) texts.push_back(s.text);
    return texts;
}

TEST(CommandLine, SwitchesAreTheTextsBetweenSlashes) {
    const struct {
        const wchar_t* line;
        std::vector<std::wstring> switches;
    } cases[] = {
        {L"C:\\Program Files\\vlwebclient.exe", {}},
        {L"vlwebclient.exe /ZTR host /LocationID Lab", {L"ZTR host", L"LocationID Lab"}},
        {L"vlwebclient.exe /ZTR https://ztr:7773/", {L"ZTR https:", L"", L"ztr:7773", L""}},
        {L"vlwebclient.exe /RegServer   /NoTrayIcon  ", {L"RegServer", L"NoTrayIcon"}},
        {L"vlwebclient.exe -RegServer -Embedding", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.switches, Texts(c.line)) << testing::PrintToString(std::wstring(c.line));
}

// The 81 characters over the limit are dropped; they do not become a second switch.
TEST(CommandLine, SwitchIsCutTo119Characters) {
    const std::wstring line = L"vlwebclient.exe /" + std::wstring(200, L'x');
    ASSERT_EQ(1u, Texts(line.c_str()).size());
    EXPECT_EQ(std::wstring(119, L'x'), Texts(line.c_str())[0]);
}

// The whole text must match, so "RegServerX" is no COM switch. Switches of other kinds are passed
// over until a COM switch is found, and a hyphen in place of the slash is not accepted.
TEST(CommandLine, ComSwitchesInAnyCaseTheFirstOneWins) {
    const struct {
        const wchar_t* line;
        ComSwitch expected;
    } cases[] = {
        {L"vlwebclient.exe", ComSwitch::None},
        {L"vlwebclient.exe /RegServer", ComSwitch::RegServer},
        {L"vlwebclient.exe /regserver /NoTrayIcon", ComSwitch::RegServer},
        {L"vlwebclient.exe /NoTrayIcon /UNREGSERVER", ComSwitch::UnregServer},
        {L"vlwebclient.exe /Automation /RegServer", ComSwitch::Automation},
        {L"vlwebclient.exe /RegServerX", ComSwitch::None},
        {L"vlwebclient.exe -Embedding", ComSwitch::None},
        {L"vlwebclient.exe /Embedding", ComSwitch::None},
        {L"vlwebclient.exe -RegServer", ComSwitch::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, FindComSwitch(c.line)) << testing::PrintToString(std::wstring(c.line));
    }
}

// Runs ApplyCommandLine against a real controller whose user profile is a scratch folder, so that
// the log can be read back and the real profile is left alone.
class ProgramSwitches : public ::testing::Test {
protected:
    // The order of these members matters: they are built from top to bottom. The folder must exist
    // before USERPROFILE names it, both variables must be set before the controller is built, and
    // the model reference needs the controller.
    testing_support::ScratchDir profile;
    testing_support::ScopedEnv home{"USERPROFILE", profile.Path().c_str()};
    testing_support::ScopedEnv debug{"VLWEBCLIENT_DEBUG", "1"};
    VLPopupController controller;
    VLPopupModel& model = controller.GetModel();

    // Reads the file afresh at each call, with the lines of earlier calls still in it; a test that
    // wants only new lines must remember the length first.
    std::string Log() const { return testing_support::ReadWholeFile(profile.File(".vlwebclient.log")); }
};

// A server address contains slashes itself, so the value of /ZTR does not end at the next one and
// swallows a later /LocationID. The text is kept as it stands, without the scheme and port that a
// plain host name gets.
TEST_F(ProgramSwitches, ServerTakesTheRestOfTheLine) {
    ApplyCommandLine(L"vlwebclient.exe /ZTR host /LocationID Lab", &controller);
    EXPECT_STREQ("host /LocationID Lab", model.GetServer());
    EXPECT_STREQ("", model.GetLocationId());
    EXPECT_NE(std::string::npos, Log().find("ZTR: host /LocationID Lab"));
}

TEST_F(ProgramSwitches, LocationBeforeServerSetsBoth) {
    ApplyCommandLine(L"vlwebclient.exe /LocationID Lab /ZTR host", &controller);
    EXPECT_STREQ("https://host:7773", model.GetServer());
    EXPECT_STREQ("Lab", model.GetLocationId());
    EXPECT_NE(std::string::npos, Log().find("Location ID: Lab"));
}

TEST_F(ProgramSwitches, NoTrayIconInAnyCase) {
    for (const wchar_t* line : {L"x.exe /NoTrayIcon", L"x.exe /notrayicon", L"x.exe /NOTRAYICON /ZTR h"}) {
        // Switched on again for each line, so that each spelling must turn the icon off by itself.
        controller.SetTrayIcon(true);
        ApplyCommandLine(line, &controller);
        EXPECT_FALSE(controller.HasTrayIcon()) << testing::PrintToString(std::wstring(line));
    }
    controller.SetTrayIcon(true);
    // A longer word that merely begins with the switch leaves the icon on.
    ApplyCommandLine(L"x.exe /NoTrayIconPlease", &controller);
    EXPECT_TRUE(controller.HasTrayIcon());
}

// The value of /LocationID ends at the next slash and is empty, and nothing follows /ZTR. An empty
// value must leave what the model holds, not blank it.
TEST_F(ProgramSwitches, SwitchesWithoutValueChangeNothing) {
    model.SetServer("https://kept:7773");
    model.SetLocationId("Kept");
    ApplyCommandLine(L"vlwebclient.exe /LocationID /ZTR", &controller);
    EXPECT_STREQ("https://kept:7773", model.GetServer());
    EXPECT_STREQ("Kept", model.GetLocationId());
}

// The line is read wide: a value that the code page cannot carry is refused with a log
// line, never applied as its look-alike (U+0101 would become "a", the full-width
// reverse solidus U+FF3C a "\\"); the other switches still apply.
TEST_F(ProgramSwitches, ValuesTheCodePageCannotCarryAreLoggedAndNotApplied) {
    const std::string locationRefused =
        "The Location ID on the command line holds a character that the system code page cannot represent: it is "
        "not applied";
    const std::string serverRefused =
        "The server on the command line holds a character that the system code page cannot represent: it is not "
        "applied";
    const struct {
        const wchar_t* line;
        std::wstring server, location;  // what the model holds after, read back wide
        std::string logged;
    } cases[] = {
        {L"vlwebclient.exe /LocationID L\u0101b /ZTR host", L"https://host:7773", L"Kept", locationRefused},
        {L"vlwebclient.exe /LocationID Lab /ZTR https://ztr\uFF3C..\uFF3Cx", L"https://kept:7773", L"Lab",
         serverRefused},
        // A program path that the code page cannot carry holds no switch value.
        {L"\"C:\\Users\\\u0141ukasz\\vlwebclient.exe\" /LocationID Caf\u00E9 /ZTR host", L"https://host:7773",
         L"Caf\u00E9", ""},
    };
    for (const auto& c : cases) {
        model.SetServer("https://kept:7773");
        model.SetLocationId("Kept");
        // The log grows from row to row. Without this mark, the last row would find the refusals
        // of the first two and fail.
        const size_t logged = Log().size();
        ApplyCommandLine(c.line, &controller);
        const std::string line = testing::PrintToString(std::wstring(c.line));
        EXPECT_EQ(c.server, win::ToWide(model.GetServer())) << line;
        EXPECT_EQ(c.location, win::ToWide(model.GetLocationId())) << line;
        const std::string added = Log().substr(logged);
        if (c.logged.empty()) {
            // Other log lines may be added in this row; only a refusal is ruled out.
            EXPECT_EQ(std::string::npos, added.find("cannot represent")) << line;
        } else {
            EXPECT_NE(std::string::npos, added.find(c.logged)) << line << "\n" << added;
        }
    }
}

// The box is modal and holds ApplyCommandLine on this thread until it is closed, so a WindowDriver
// must be waiting on its own thread before the call.
TEST_F(ProgramSwitches, HelpShowsTheUsageBoxAndTheScanGoesOn) {
    for (const wchar_t* line : {L"vlwebclient.exe /? /LocationID Lab", L"vlwebclient.exe /h /LocationID Lab"}) {
        // Cleared so that "Lab" from the first line cannot pass for the result of the second.
        model.SetLocationId("");
        std::string caption, text;
        // With no class name given, the title alone identifies the box. The lambda runs on the
        // driver's thread and writes to this loop's locals.
        WindowDriver box(nullptr, "Command-Line Help", [&](HWND window) {
            caption = shell_test::WindowText(window);
            char body[1024] = {};
            GetDlgItemTextA(window, 0xFFFF, body, sizeof body);
            text = body;
            // Posted rather than sent, so the driver's thread does not wait for the box to close.
            PostMessageA(window, WM_COMMAND, IDOK, 0);
        });
        ApplyCommandLine(line, &controller);
        // Waits until the driver's thread has ended; only then are caption, text and Found() final
        // and free to be read here.
        box.Join();
        ASSERT_TRUE(box.Found()) << testing::PrintToString(std::wstring(line));
        EXPECT_EQ("Command-Line Help", caption);
        EXPECT_NE(std::string::npos, text.find("To start program:"));
        EXPECT_NE(std::string::npos, text.find("NOTE: The popup will continue to run when you click OK."));
        EXPECT_STREQ("Lab", model.GetLocationId()) << "the scan goes on after the box";
    }
}

// ----- message loop -----

// Characters typed into a page or a field reach the window as they were typed, also
// those that the code page lacks: an ANSI loop would turn U+0101 into "a" and the
// full-width reverse solidus into "\" on their way through the queue.
TEST(MessageLoop, TypedCharactersReachTheWindowWide) {
    ui::MessageLoop loop;
    // Created with the wide call, so the field takes WM_CHAR as UTF-16 as long as the loop also
    // fetches and dispatches wide. It has no WS_VISIBLE and stays hidden.
    HWND field = CreateWindowExW(0, L"EDIT", L"", WS_POPUP, 0, 0, 200, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(field);
    const std::wstring typed = L"Caf\u00E9 \u0101 \uFF3C";
    for (wchar_t ch : typed) PostMessageW(field, WM_CHAR, ch, 1);
    // WM_QUIT is handed out only after the other posted messages, so the characters queued above
    // reach the field before Run returns. The 7 shows that this quit ended the loop.
    PostQuitMessage(7);
    EXPECT_EQ(7, loop.Run());
    wchar_t text[64] = {};
    GetWindowTextW(field, text, 64);
    EXPECT_EQ(typed, std::wstring(text));
    DestroyWindow(field);
}

// ----- page addresses -----

TEST(PageDecision, Table) {
    // An address outside the server gets the popup page, and so do the bare server and its login,
    // logout and popup actions. The job selection page keeps its own kind; another page of the
    // server is left alone.
    const std::string s = "https://ztr:7773";
    const struct {
        std::string current;
        NotificationPage expected;
    } cases[] = {
        {"", NotificationPage::Popup},
        {"https://other:7773/action/user/Anything", NotificationPage::Popup},
        {"HTTPS://ZTR:7773/action/user/Anything", NotificationPage::Popup},
        {s, NotificationPage::Popup},
        {s + "/action/user/UserLoginAction?x=1", NotificationPage::Popup},
        {s + "/action/user/UserLogoutAction", NotificationPage::Popup},
        {s + "/action/user/UserPopupAction?client=1", NotificationPage::Popup},
        {"about:blank", NotificationPage::Popup},
        {s + "/action/user/UserPrintJobSelectionAction", NotificationPage::JobSelection},
        {s + "/action/user/UserPrintJobSelectionAction?page=2", NotificationPage::JobSelection},
        {s + "/action/user/UserAccountAction", NotificationPage::None},
        {"https://ztr", NotificationPage::None},  // a beginning of the server counts as beginning with it
        {s + "/" + std::string(520, 'x') + "/action/user/UserPopupAction", NotificationPage::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, DecideNotificationPage(s.c_str(), c.current.c_str())) << c.current;
    }
}

// An empty or null location leaves out its parameter, and client then follows the "?". Values are
// form-encoded, a blank becoming "+": a raw "&" in "9 a&b#c=d" would start a new parameter, and a
// raw "#" would end the query.
TEST(PageAddress, PopupPageCarriesLocationAndClientFormEncoded) {
    const struct {
        const char* location;
        std::string client;
        std::string expected;
    } cases[] = {
        {"Lab", "12345patron", "https://ztr:7773/action/user/UserPopupAction?locationId=Lab&client=12345patron"},
        {"", "12345patron", "https://ztr:7773/action/user/UserPopupAction?client=12345patron"},
        {nullptr, "7", "https://ztr:7773/action/user/UserPopupAction?client=7"},
        {"Room 1&2", "9 a&b#c=d", "https://ztr:7773/action/user/UserPopupAction?locationId=Room+1%262&client=9+a%26b%23c%3Dd"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, PopupPageAddress("https://ztr:7773", c.location, c.client));
}

// The path is appended to the server text as it stands; a "?" already present only changes the
// separator in front of the first parameter to "&".
TEST(PageAddress, ServerWithQueryGetsAmpersand) {
    EXPECT_EQ("https://ztr:7773?a=1/action/user/UserPopupAction&client=5",
              PopupPageAddress("https://ztr:7773?a=1", "", "5"));
}

TEST(PageAddress, LocationIsCutTo255AndAddressTo511) {
    const std::string address = PopupPageAddress("https://ztr:7773", std::string(300, 'L').c_str(), "5");
    // The location shrinks from 300 to 255 characters, and the client parameter still follows it
    // directly.
    EXPECT_NE(std::string::npos, address.find("locationId=" + std::string(255, 'L') + "&client=5"));
    EXPECT_EQ(std::string::npos, address.find(std::string(256, 'L')));

    // The server has 508 characters, so either page's path runs over the limit, and both addresses
    // must end at exactly 511.
    const std::string server = "https://" + std::string(500, 's');
    EXPECT_EQ(511u, PopupPageAddress(server.c_str(), "Lab", "5").size());
    EXPECT_EQ(511u, JobSelectionPageAddress(server.c_str()).size());
}

TEST(PageAddress, CutNeverSplitsAnEscape) {
    // A location of ampersands arrives as "%26" escapes; the three server lengths put
    // the 511-character cut at each place in an escape.
    const std::string location(100, '&');
    for (size_t extra = 0; extra < 3; ++extra) {
        const std::string server = "https://" + std::string(400 + extra, 's');
        const std::string start = server + "/action/user/UserPopupAction?locationId=";
        // Only whole escapes count. With extra 0 the start has 408 + 40 = 448 characters and the
        // 63 left hold 21 escapes; with 1 or 2 more, 62 or 61 are left, which hold 20, and the
        // started "%2" or "%" is dropped.
        const size_t whole = (511 - start.size()) / 3;
        std::string expected = start;
        for (size_t i = 0; i < whole; ++i) expected += "%26";
        EXPECT_EQ(expected, PopupPageAddress(server.c_str(), location.c_str(), "5")) << extra;
    }
    // The client id's escape, with the cut before, inside and after it.
    for (size_t length = 460; length <= 466; ++length) {
        const std::string full = "https://" + std::string(length, 'h') + "/action/user/UserPopupAction?client=a+b%26c";
        const std::string address = PopupPageAddress(("https://" + std::string(length, 'h')).c_str(), "", "a b&c");
        // The result must be a beginning of the full address: shortened at its end, not altered.
        EXPECT_EQ(0u, full.find(address)) << length;
        EXPECT_LE(address.size(), 511u);
        EXPECT_GE(address.size() + 2, 511u) << "at most the two characters of a started escape go";
        const size_t escape = address.rfind('%');
        // A "%" that is still there must have both of its digits behind it.
        if (escape != std::string::npos) EXPECT_LE(escape + 3, address.size()) << length;
    }
}

TEST(PageAddress, JobSelectionPageHasNoQuery) {
    EXPECT_EQ("https://ztr:7773/action/user/UserPrintJobSelectionAction", JobSelectionPageAddress("https://ztr:7773"));
}

// ----- the COM server's shutdown monitor -----

// Waits for WM_QUIT on this thread's queue; dispatches everything else.
bool QuitArrives(int milliseconds) {
    // The elapsed time is an unsigned difference, which stays right when the tick count wraps:
    // from 0xFFFFFFF0 to 0x10 is 32 ms.
    const DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Taken off the queue here, so a later call waits for a new WM_QUIT.
            if (message.message == WM_QUIT) return true;
            DispatchMessageA(&message);
        }
        if (GetTickCount() - start >= static_cast<DWORD>(milliseconds)) return false;
        // Sleeps until a message comes, but for 20 ms at most, so that the deadline is still
        // checked on an idle queue.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// A lock count of zero is not enough to end the server; it takes a release that brings the count
// down to zero.
TEST(ShutdownMonitor, EndsTheLoopOnceTheLastLockIsReleased) {
    // The count belongs to the process, not to one server object, so a test that left a lock
    // behind would keep a later test's server running.
    const LONG before = com::LocalServer::LockCount();
    {
        com::LocalServer server(nullptr, 0, 300, 0);
        ASSERT_HRESULT_SUCCEEDED(server.StartMonitor());
        // 800 ms is well beyond the server's 300 ms, so the silence is no mere delay.
        EXPECT_FALSE(QuitArrives(800)) << "nothing was ever locked and released: the server runs on";

        com::LocalServer::Lock();
        EXPECT_FALSE(QuitArrives(800)) << "a lock is held";
        com::LocalServer::Unlock();
        // The ten seconds are only an upper bound; QuitArrives returns as soon as the message is
        // there.
        EXPECT_TRUE(QuitArrives(10000));
    }
    EXPECT_EQ(before, com::LocalServer::LockCount());
}

// No explicit Lock here: creating each CPopup takes one. Releasing the first object leaves the
// count above zero, so only the second release can start the shutdown.
TEST(ShutdownMonitor, ObjectsHoldTheServer) {
    com::LocalServer server(nullptr, 0, 200, 0);
    ASSERT_HRESULT_SUCCEEDED(server.StartMonitor());
    com::ComPtr<IPopup> popup;
    ASSERT_HRESULT_SUCCEEDED(com::CreateInstance<CPopup>(nullptr, IID_IPopup, popup.PutVoid()));
    com::ComPtr<IPopup> second;
    ASSERT_HRESULT_SUCCEEDED(com::CreateInstance<CPopup>(nullptr, IID_IPopup, second.PutVoid()));
    popup.Reset();
    EXPECT_FALSE(QuitArrives(800)) << "one object is still alive";
    second.Reset();
    EXPECT_TRUE(QuitArrives(10000));
}

TEST(ShutdownMonitor, ZeroTimeOutEndsTheLoopAtOnce) {
    com::LocalServer server(nullptr, 0, 60000, 60000);
    ASSERT_HRESULT_SUCCEEDED(server.StartMonitor());
    // The lock is taken before the times change, and its release sets off the shutdown that must
    // use the new ones.
    com::LocalServer::Lock();
    // Changes the times while the monitor is already running; had it kept the 60 s from its start,
    // the ten-second wait below would fail.
    server.SetShutdownTimes(0, 0);
    EXPECT_EQ(0u, server.Pause());
    com::LocalServer::Unlock();
    EXPECT_TRUE(QuitArrives(10000)) << "not after the 60 s it was created with";
}

// ----- the Popup object -----

TEST(TypeLibrary, EmbeddedInTheProgramAsDescribed) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    com::ComPtr<ITypeLib> library;
    // Loads the library from the test program's own file. REGKIND_NONE keeps it from being
    // registered on the machine.
    ASSERT_HRESULT_SUCCEEDED(LoadTypeLibEx(path, REGKIND_NONE, library.Put()));
    TLIBATTR* attributes = nullptr;
    ASSERT_HRESULT_SUCCEEDED(library->GetLibAttr(&attributes));
    EXPECT_TRUE(IsEqualGUID(LIBID_vlpopupLib, attributes->guid)) << "the library's own GUID";
    EXPECT_EQ(1, attributes->wMajorVerNum);
    EXPECT_EQ(0, attributes->wMinorVerNum);
    EXPECT_EQ(0x409u, attributes->lcid);
    // The attributes belong to the library and go back through it, while the strings fetched next
    // are the caller's to free.
    library->ReleaseTLibAttr(attributes);
    BSTR name = nullptr, help = nullptr;
    // Member id -1 asks for the documentation of the library itself rather than of one of its
    // types.
    ASSERT_HRESULT_SUCCEEDED(library->GetDocumentation(-1, &name, &help, nullptr, nullptr));
    EXPECT_STREQ(L"vlpopupLib", name);
    EXPECT_STREQ(L"Velmora Client Popup 1.0 Type Library", help);
    SysFreeString(name);
    SysFreeString(help);

    const struct {
        const GUID* guid;
        TYPEKIND kind;
        const wchar_t* help;
    } items[] = {
        {&IID_IPopup, TKIND_DISPATCH, L"IPopup Interface"},
        {&DIID__IPopupEvents, TKIND_DISPATCH, L"_IPopupEvents Interface"},
        {&CLSID_Popup, TKIND_COCLASS, L"Popup Class"},
    };
    for (const auto& item : items) {
        com::ComPtr<ITypeInfo> info;
        ASSERT_HRESULT_SUCCEEDED(library->GetTypeInfoOfGuid(*item.guid, info.Put()));
        TYPEATTR* type = nullptr;
        ASSERT_HRESULT_SUCCEEDED(info->GetTypeAttr(&type));
        EXPECT_EQ(item.kind, type->typekind);
        info->ReleaseTypeAttr(type);
        BSTR text = nullptr;
        info->GetDocumentation(MEMBERID_NIL, nullptr, &text, nullptr, nullptr);
        EXPECT_STREQ(item.help, text);
        SysFreeString(text);
    }
    // The coclass's default source is the event interface.
    com::ComPtr<ITypeInfo> coclass;
    library->GetTypeInfoOfGuid(CLSID_Popup, coclass.Put());
    // Stays IID_NULL if neither entry is a default source, so the comparison at the end then
    // fails.
    IID source = IID_NULL;
    // Looks at both interfaces of the coclass by their flags, so the test does not depend on the
    // order in which they are listed.
    for (UINT i = 0; i < 2; ++i) {
        INT flags = 0;
        coclass->GetImplTypeFlags(i, &flags);
        HREFTYPE reference;
        com::ComPtr<ITypeInfo> implemented;
        coclass->GetRefTypeOfImplType(i, &reference);
        coclass->GetRefTypeInfo(reference, implemented.Put());
        TYPEATTR* type = nullptr;
        implemented->GetTypeAttr(&type);
        // Both flags must be set and no others, which passes over an interface that is default but
        // not a source. The GUID is copied out before its attributes are released.
        if (flags == (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) source = type->guid;
        implemented->ReleaseTypeAttr(type);
    }
    EXPECT_TRUE(IsEqualIID(DIID__IPopupEvents, source));
}

// A sink for _IPopupEvents that records each call.
class RecordingSink : public IDispatch {
public:
    struct Call {
        DISPID id;
        LCID locale;
        WORD flags;
        // The number of arguments, or 99 when no parameter block came at all, so that this cannot
        // pass for a call without arguments.
        UINT arguments;
    };
    std::vector<Call> calls;
    // Set to false to play a sink that does not know the event interface, which Advise must turn
    // away.
    bool answersEvents = true;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            (answersEvents && IsEqualIID(iid, DIID__IPopupEvents))) {
            *out = static_cast<IDispatch*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // Fixed counts, since the sink lives on the test's stack and does not delete itself. A test
    // must therefore disconnect it, with Unadvise or SetSite(nullptr), before it goes out of
    // scope.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID locale, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        calls.push_back({id, locale, flags, params ? params->cArgs : 99});
        return S_OK;
    }
};

// Gives each test a fresh Popup object, its connection point for _IPopupEvents, and a hidden
// window that can receive what the object posts.
class PopupObject : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        ASSERT_HRESULT_SUCCEEDED(com::CreateInstance<CPopup>(nullptr, IID_IPopup, popup.PutVoid()));
        auto container = popup.As<IConnectionPointContainer>();
        ASSERT_TRUE(container);
        ASSERT_HRESULT_SUCCEEDED(container->FindConnectionPoint(DIID__IPopupEvents, point.Put()));
        window = CreateWindowExA(0, "STATIC", "popup test", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                 nullptr);
    }
    void TearDown() override {
        // Released by hand because the members' destructors run only after TearDown, when
        // CoUninitialize has already been called.
        point.Reset();
        popup.Reset();
        if (window) DestroyWindow(window);
        CoUninitialize();
    }
    // The WM_COMMAND ids waiting in the test window's queue.
    std::vector<WPARAM> PostedCommands() {
        std::vector<WPARAM> ids;
        // Looks only at WM_COMMAND for the test window and removes what it finds, so each call
        // reports just what was posted since the last one.
        MSG message;
        while (PeekMessageA(&message, window, WM_COMMAND, WM_COMMAND, PM_REMOVE)) ids.push_back(message.wParam);
        return ids;
    }

    com::ComPtr<IPopup> popup;
    com::ComPtr<IConnectionPoint> point;
    HWND window = nullptr;
};

TEST_F(PopupObject, AnswersItsInterfacesAndSupportsErrorInfoForIPopupOnly) {
    for (REFIID iid : {IID_IUnknown, IID_IDispatch, IID_IPopup, IID_ISupportErrorInfo, IID_IConnectionPointContainer,
                       IID_IObjectWithSite}) {
        com::ComPtr<IUnknown> answered;
        EXPECT_HRESULT_SUCCEEDED(popup->QueryInterface(iid, answered.PutVoid()));
    }
    // An interface the object does not have must be refused with E_NOINTERFACE.
    com::ComPtr<IUnknown> none;
    EXPECT_EQ(E_NOINTERFACE, popup->QueryInterface(IID_IPersist, none.PutVoid()));

    auto errors = popup.As<ISupportErrorInfo>();
    EXPECT_EQ(S_OK, errors->InterfaceSupportsErrorInfo(IID_IPopup));
    EXPECT_EQ(S_FALSE, errors->InterfaceSupportsErrorInfo(IID_IDispatch));
}

TEST_F(PopupObject, EachObjectHoldsOneServerLock) {
    const LONG with = com::Module::LockCount();
    // The test holds two interface pointers but expects one lock less: the lock goes with the
    // object, not with each reference. Both are released before the count is read.
    popup.Reset();
    point.Reset();
    EXPECT_EQ(with - 1, com::Module::LockCount());
}

TEST_F(PopupObject, HwndReturnsWhatWasLastPut) {
    // Starts at a value other than 0, so that get_HWND must really write the 0 of a new object.
    LONG value = 99;
    EXPECT_HRESULT_SUCCEEDED(popup->get_HWND(&value));
    EXPECT_EQ(0, value);
    // The number is stored unchecked: -1 and the largest LONG come back unchanged, and 0 can be
    // put again.
    for (LONG put : {12345L, -1L, 0x7FFFFFFFL, 0L}) {
        EXPECT_HRESULT_SUCCEEDED(popup->put_HWND(put));
        EXPECT_HRESULT_SUCCEEDED(popup->get_HWND(&value));
        EXPECT_EQ(put, value);
    }
    EXPECT_EQ(E_POINTER, popup->get_HWND(nullptr));
}

TEST_F(PopupObject, RestartSignalsEverySinkInConnectionOrder) {
    RecordingSink first, second;
    DWORD firstCookie = 0, secondCookie = 0;
    ASSERT_HRESULT_SUCCEEDED(point->Advise(&first, &firstCookie));
    ASSERT_HRESULT_SUCCEEDED(point->Advise(&second, &secondCookie));
    EXPECT_NE(firstCookie, secondCookie);

    // Event 1 is the restart. Each sink must get one call of method 1, without arguments and in
    // the user's default locale.
    EXPECT_EQ(S_OK, popup->DoEvent(1));
    for (const RecordingSink* sink : {&first, &second}) {
        ASSERT_EQ(1u, sink->calls.size());
        EXPECT_EQ(1, sink->calls[0].id);
        EXPECT_EQ(static_cast<LCID>(LOCALE_USER_DEFAULT), sink->calls[0].locale);
        EXPECT_EQ(DISPATCH_METHOD, sink->calls[0].flags);
        EXPECT_EQ(0u, sink->calls[0].arguments);
    }
    EXPECT_TRUE(PostedCommands().empty()) << "HWND 0 posts nothing";

    EXPECT_HRESULT_SUCCEEDED(point->Unadvise(firstCookie));
    // A cookie is good for one Unadvise. The next event raises the second sink's count to 2 while
    // the removed sink stays at 1.
    EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(firstCookie));
    EXPECT_EQ(S_OK, popup->DoEvent(1));
    EXPECT_EQ(1u, first.calls.size());
    EXPECT_EQ(2u, second.calls.size());
    point->Unadvise(secondCookie);
}

TEST_F(PopupObject, OtherEventsDoNothing) {
    RecordingSink sink;
    DWORD cookie = 0;
    ASSERT_HRESULT_SUCCEEDED(point->Advise(&sink, &cookie));
    // The handle passes through a LONG; window handles have 32 significant bits, so nothing is
    // lost in a 64-bit process. With both a sink and a window set, either reaction would show.
    ASSERT_HRESULT_SUCCEEDED(popup->put_HWND(static_cast<LONG>(reinterpret_cast<LONG_PTR>(window))));
    // 257 is 0x101, whose low byte is 1, so the event number must be compared whole.
    for (SHORT event : {0, 2, -1, 257}) EXPECT_EQ(S_OK, popup->DoEvent(event));
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_TRUE(PostedCommands().empty());
    point->Unadvise(cookie);
}

TEST_F(PopupObject, RestartClosesAWindowOfThisProcess) {
    ASSERT_HRESULT_SUCCEEDED(popup->put_HWND(static_cast<LONG>(reinterpret_cast<LONG_PTR>(window))));
    EXPECT_EQ(S_OK, popup->DoEvent(1));
    // The command is posted, not sent, so it is still in the queue after DoEvent returns; reading
    // it here also empties the queue for the next check.
    EXPECT_EQ(std::vector<WPARAM>{ID_CLOSE_WINDOW}, PostedCommands());

    // A handle that names no window does not turn into an error: DoEvent still answers S_OK, and
    // nothing reaches the test window.
    ASSERT_HRESULT_SUCCEEDED(popup->put_HWND(0x7FFFFFF0));  // no window
    EXPECT_EQ(S_OK, popup->DoEvent(1));
    EXPECT_TRUE(PostedCommands().empty());
}

TEST_F(PopupObject, SinksMustAnswerTheEventInterface) {
    RecordingSink plain;
    plain.answersEvents = false;
    // Starts at 7 to show that a refused Advise sets the cookie to 0.
    DWORD cookie = 7;
    EXPECT_EQ(CONNECT_E_CANNOTCONNECT, point->Advise(&plain, &cookie));
    EXPECT_EQ(0u, cookie);
    EXPECT_EQ(E_POINTER, point->Advise(nullptr, &cookie));
}

TEST_F(PopupObject, ConnectionPointsEnumerateAndKnowTheirContainer) {
    auto container = popup.As<IConnectionPointContainer>();
    com::ComPtr<IEnumConnectionPoints> points;
    ASSERT_HRESULT_SUCCEEDED(container->EnumConnectionPoints(points.Put()));
    IConnectionPoint* found[2] = {};
    ULONG fetched = 0;
    // Asks for two to show that there is just one: a short delivery answers S_FALSE with the count
    // in fetched. The pointer delivered carries a reference that the test must release.
    EXPECT_EQ(S_FALSE, points->Next(2, found, &fetched));
    ASSERT_EQ(1u, fetched);
    IID iid;
    found[0]->GetConnectionInterface(&iid);
    EXPECT_TRUE(IsEqualIID(DIID__IPopupEvents, iid));
    found[0]->Release();

    com::ComPtr<IConnectionPointContainer> back;
    ASSERT_HRESULT_SUCCEEDED(point->GetConnectionPointContainer(back.Put()));
    EXPECT_EQ(container.Get(), back.Get());
    com::ComPtr<IConnectionPoint> none;
    // Only the event interface has a connection point; IDispatch is refused although the object
    // itself answers it.
    EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_IDispatch, none.Put()));

    RecordingSink sink;
    DWORD cookie = 0;
    point->Advise(&sink, &cookie);
    com::ComPtr<IEnumConnections> connections;
    ASSERT_HRESULT_SUCCEEDED(point->EnumConnections(connections.Put()));
    CONNECTDATA data = {};
    // The fetched pointer may be null because just one item is asked for. The pUnk in the result
    // is a reference owned by the caller.
    ASSERT_EQ(S_OK, connections->Next(1, &data, nullptr));
    EXPECT_EQ(cookie, data.dwCookie);
    data.pUnk->Release();
    EXPECT_EQ(S_FALSE, connections->Next(1, &data, nullptr));
    point->Unadvise(cookie);
}

TEST_F(PopupObject, SiteIsKeptAndAskedForInterfaces) {
    auto withSite = popup.As<IObjectWithSite>();
    com::ComPtr<IUnknown> site;
    // Without a site, GetSite fails and leaves the pointer null.
    EXPECT_EQ(E_FAIL, withSite->GetSite(IID_IUnknown, site.PutVoid()));
    EXPECT_FALSE(site);

    RecordingSink given;
    ASSERT_HRESULT_SUCCEEDED(withSite->SetSite(&given));
    com::ComPtr<IDispatch> asked;
    // GetSite passes the request on to the site's own QueryInterface, so the answer is the sink
    // itself.
    EXPECT_HRESULT_SUCCEEDED(withSite->GetSite(IID_IDispatch, asked.PutVoid()));
    EXPECT_EQ(static_cast<IDispatch*>(&given), asked.Get());
    // Makes the object let go of the site before the sink leaves the stack.
    withSite->SetSite(nullptr);
}

// Goes the way of a script: the name is looked up first, then the property is set by number
// through Invoke, and the typed interface must see the same value.
TEST_F(PopupObject, ScriptsReachItThroughTheTypeLibrary) {
    auto dispatch = popup.As<IDispatch>();
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"DoEvent")};
    DISPID id = 0;
    ASSERT_HRESULT_SUCCEEDED(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    EXPECT_EQ(2, id);

    VARIANT value;
    V_VT(&value) = VT_I4;
    V_I4(&value) = 4242;
    // A property put must name its single argument DISPID_PROPERTYPUT, hence the one argument and
    // one named argument in the parameter block.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS parameters = {&value, &put, 1, 1};
    ASSERT_HRESULT_SUCCEEDED(
        dispatch->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &parameters, nullptr, nullptr, nullptr));
    LONG read = 0;
    popup->get_HWND(&read);
    EXPECT_EQ(4242, read);
}

// The sink plays the controlling outer object. Only the inner IUnknown may be asked for at
// creation; the outer object then reaches IPopup through it.
TEST_F(PopupObject, CanBeAggregated) {
    RecordingSink outer;
    com::ComPtr<IUnknown> inner;
    ASSERT_HRESULT_SUCCEEDED(com::CreateInstance<CPopup>(&outer, IID_IUnknown, inner.PutVoid()));
    com::ComPtr<IPopup> asPopup;
    ASSERT_HRESULT_SUCCEEDED(inner->QueryInterface(IID_IPopup, asPopup.PutVoid()));
    com::ComPtr<IUnknown> notInner;
    // Another interface at creation is refused, since with it the outer object would not get hold
    // of the inner IUnknown.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, com::CreateInstance<CPopup>(&outer, IID_IPopup, notInner.PutVoid()));
}

}  // namespace
