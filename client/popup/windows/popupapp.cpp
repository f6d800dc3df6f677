/*
 * Turns the process's command line into settings on the controller, then starts the client and
 * runs its message loop. Both functions that look for particular switches work from the same split
 * of the line and take the switches in line order. Construction loads the stored settings before
 * it applies the switches, so a switch wins over a stored value. Running goes through WinSock, the
 * window, the COM lock and the controller in that order, and returns early when either of the
 * first two fails. Destroying the application object saves the settings, even after such an early
 * return.
 */
#include "popupapp.h"

#include "VLPopupController.h"
#include "mainwindow.h"

#include <com/LocalServer.h>
#include <ui/MessageLoop.h>
#include <win/Text.h>

#include <windows.h>

#include <cwchar>
#include <optional>

namespace {

constexpr size_t kSwitchChars = 119;

bool Equals(const std::wstring& text, const wchar_t* word) { return win::EqualIgnoringAsciiCase(text, word); }

// Tests the prefix alone, not what follows it: "ZTRx" passes for "ZTR" too.
bool BeginsWith(const std::wstring& text, const wchar_t* word) {
    const size_t length = wcslen(word);
    return text.size() >= length && win::EqualIgnoringAsciiCase(std::wstring_view(text).substr(0, length), word);
}

// A switch's value in the code page exactly. One that the code page cannot carry is
// logged and not applied: a look-alike would name another server or location.
std::optional<std::string> SwitchValue(const std::wstring& value, const char* name, ClientLogger* log) {
    std::optional<std::string> exact = win::ToMultiByteExact(value);
    if (!exact) {
        log->WriteErrorLine((std::string("The ") + name +
                             " on the command line holds a character that the system code page cannot represent: "
                             "it is not applied")
                                .c_str());
        return std::nullopt;
    }
    return exact;
}

}  // namespace

const char kUsageText[] =
    "To start program:\r\n"
    "    vlpopup [/NoTrayIcon] /ZTR <url> /LocationID <location>\r\n"
    "    vlpopup [/NoTrayIcon] /ZTR <url>\r\n"
    "Examples:\r\n"
    "    vlpopup /ZTR ztr\r\n"
    "    vlpopup /ZTR https://ztr:7773\r\n"
    "    vlpopup /ZTR ztr /LocationID Faculty\r\n"
    "\r\nNOTE: The popup will continue to run when you click OK.";

std::vector<CommandSwitch> CommandSwitches(const wchar_t* commandLine) {
    std::vector<CommandSwitch> switches;
    const wchar_t* line = commandLine ? commandLine : L"";
    for (const wchar_t* slash = wcschr(line, L'/'); slash; slash = wcschr(slash + 1, L'/')) {
        const wchar_t* begin = slash + 1;
        const wchar_t* end = wcschr(begin, L'/');
        std::wstring text(begin, end ? end : begin + wcslen(begin));
        // Cut before the trim, so that blanks which the cut leaves at the end go too.
        if (text.size() > kSwitchChars) text.resize(kSwitchChars);
        while (!text.empty() && (text.back() == L' ' || text.back() == L'/')) text.pop_back();
        switches.push_back({text, static_cast<size_t>(begin - line)});
    }
    return switches;
}

// The position on the line decides, not the order of the tests: "/Automation /RegServer" answers
// Automation.
ComSwitch FindComSwitch(const wchar_t* commandLine) {
    for (const CommandSwitch& s : CommandSwitches(commandLine)) {
        if (Equals(s.text, L"UnregServer")) return ComSwitch::UnregServer;
        if (Equals(s.text, L"RegServer")) return ComSwitch::RegServer;
        if (Equals(s.text, L"Automation")) return ComSwitch::Automation;
    }
    return ComSwitch::None;
}

void ApplyCommandLine(const wchar_t* commandLine, VLPopupController* controller) {
    ClientLogger* log = controller->GetLogger();
    VLPopupModel& model = controller->GetModel();
    for (const CommandSwitch& s : CommandSwitches(commandLine)) {
        if (Equals(s.text, L"?") || Equals(s.text, L"H")) {
            // The box is modal: startup waits here until it is closed, then the scan goes on.
            MessageBoxA(GetDesktopWindow(), kUsageText, "Command-Line Help", MB_ICONINFORMATION);
        } else if (Equals(s.text, L"NoTrayIcon")) {
            controller->SetTrayIcon(false);
        } else if (BeginsWith(s.text, L"LocationID")) {
            // One separator after the name; a switch without a value changes nothing.
            if (s.text.size() <= 11) continue;
            // The name's 10 characters and the separator make 11: "LocationID Faculty" gives
            // "Faculty". With switches cut to 119 characters, at most 108 are left for the value.
            const std::optional<std::string> value = SwitchValue(s.text.substr(11), "Location ID", log);
            if (!value) continue;
            log->WriteDebugLine(("Location ID: " + *value).c_str());
            model.SetLocationId(value->c_str());
        } else if (BeginsWith(s.text, L"ZTR")) {
            // The server takes the rest of the line, later switches included.
            const std::wstring rest = wcslen(commandLine) > s.start + 4 ? commandLine + s.start + 4 : L"";
            // The value begins 4 characters after the switch's start, past the name and one
            // separator: in "vlpopup /NoTrayIcon /ZTR ztr" the switch starts at 21 and the value
            // at 25.
            if (rest.empty()) break;
            const std::optional<std::string> value = SwitchValue(rest, "server", log);
            // A refused server ends the scan too, since the rest of the line was its value; the
            // model keeps the server it had.
            if (!value) break;
            log->WriteDebugLine(("ZTR: " + *value).c_str());
            model.SetServer(value->c_str());
            break;
        }
    }
}

CPopupApp::CPopupApp() : controller_(new VLPopupController) {
    controller_->GetModel().LoadSettings();
    ApplyCommandLine(GetCommandLineW(), controller_);
}

CPopupApp::~CPopupApp() {
    if (!controller_->SaveSettings()) {
        controller_->GetLogger()->WriteLine("Could not save settings to registry");
    }
}

int CPopupApp::Run() {
    ui::MessageLoop loop;
    if (const int failure = controller_->StartWinSock()) return failure;

    mainWindow_ = new CMainWindow(controller_);
    if (!mainWindow_->CreateEx()) {
        ui::DebugTrace("Main window creation failed!\n");
        // Left before the lock is taken, so a failed creation holds no lock.
        return 0;
    }
    com::LocalServer::Lock();  // the window's, released when it is destroyed
    controller_->Start();      // only now: the poll thread's notifications need the window
    return loop.Run();
}

int RunApplication(const wchar_t*, int) {
    CPopupApp app;
    return app.Run();
}
