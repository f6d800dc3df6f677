#include "popupapp.h"

#include "VLPopupController.h"
#include "mainwindow.h"

#include <com/LocalServer.h>
#include <ui/MessageLoop.h>

#include <windows.h>

#include <cstring>

namespace {

constexpr size_t kSwitchChars = 119;

bool Equals(const std::string& text, const char* word) { return lstrcmpiA(text.c_str(), word) == 0; }

bool BeginsWith(const std::string& text, const char* word) {
    const size_t length = strlen(word);
    return text.size() >= length && _strnicmp(text.c_str(), word, length) == 0;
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

std::vector<CommandSwitch> CommandSwitches(const char* commandLine) {
    std::vector<CommandSwitch> switches;
    const char* line = commandLine ? commandLine : "";
    for (const char* slash = strchr(line, '/'); slash; slash = strchr(slash + 1, '/')) {
        const char* begin = slash + 1;
        const char* end = strchr(begin, '/');
        std::string text(begin, end ? end : begin + strlen(begin));
        if (text.size() > kSwitchChars) text.resize(kSwitchChars);
        while (!text.empty() && (text.back() == ' ' || text.back() == '/')) text.pop_back();
        switches.push_back({text, static_cast<size_t>(begin - line)});
    }
    return switches;
}

ComSwitch FindComSwitch(const char* commandLine) {
    for (const CommandSwitch& s : CommandSwitches(commandLine)) {
        if (Equals(s.text, "UnregServer")) return ComSwitch::UnregServer;
        if (Equals(s.text, "RegServer")) return ComSwitch::RegServer;
        if (Equals(s.text, "Automation")) return ComSwitch::Automation;
    }
    return ComSwitch::None;
}

void ApplyCommandLine(const char* commandLine, VLPopupController* controller) {
    ClientLogger* log = controller->GetLogger();
    VLPopupModel& model = controller->GetModel();
    for (const CommandSwitch& s : CommandSwitches(commandLine)) {
        if (Equals(s.text, "?") || Equals(s.text, "H")) {
            MessageBoxA(GetDesktopWindow(), kUsageText, "Command-Line Help", MB_ICONINFORMATION);
        } else if (Equals(s.text, "NoTrayIcon")) {
            controller->SetTrayIcon(false);
        } else if (BeginsWith(s.text, "LocationID")) {
            // One separator after the name; a switch without a value changes nothing.
            if (s.text.size() <= 11) continue;
            const std::string value = s.text.substr(11);
            log->WriteDebugLine(("Location ID: " + value).c_str());
            model.SetLocationId(value.c_str());
        } else if (BeginsWith(s.text, "ZTR")) {
            // The server takes the rest of the line, later switches included.
            const std::string value = strlen(commandLine) > s.start + 4 ? commandLine + s.start + 4 : "";
            if (value.empty()) break;
            log->WriteDebugLine(("ZTR: " + value).c_str());
            model.SetServer(value.c_str());
            break;
        }
    }
}

CPopupApp::CPopupApp() : controller_(new VLPopupController) {
    controller_->GetModel().LoadSettings();
    ApplyCommandLine(GetCommandLineA(), controller_);
}

CPopupApp::~CPopupApp() {
    if (!controller_->GetModel().SaveSettings()) {
        controller_->GetLogger()->WriteLine("Could not save settings to registry");
    }
}

int CPopupApp::Run() {
    ui::MessageLoop loop;
    if (const int failure = controller_->StartWinSock()) return failure;

    mainWindow_ = new CMainWindow(controller_);
    if (!mainWindow_->CreateEx()) {
        ui::DebugTrace("Main window creation failed!\n");
        return 0;
    }
    com::LocalServer::Lock();  // the window's, released when it is destroyed
    controller_->Start();      // only now: the poll thread's notifications need the window
    return loop.Run();
}

int RunApplication(const char*, int) {
    CPopupApp app;
    return app.Run();
}
