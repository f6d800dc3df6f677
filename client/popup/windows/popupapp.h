// The web client's application object and its command line. The command line is read
// whole, program path included, with "/" as the only switch character: each switch is
// the text after a "/" up to the next "/" or the end of the line, cut to 119
// characters, without trailing blanks and slashes, compared without regard to case.
// It is read wide: a server or Location ID is handed to the model in the ANSI code page
// exactly, or not at all (the log says so), never as a look-alike.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CMainWindow;
class VLPopupController;

struct CommandSwitch {
    std::wstring text;
    size_t start;  // where the switch's text begins in the command line
};
std::vector<CommandSwitch> CommandSwitches(const wchar_t* commandLine);

enum class ComSwitch { None, UnregServer, RegServer, Automation };
// The first of UnregServer, RegServer and Automation on the command line.
ComSwitch FindComSwitch(const wchar_t* commandLine);

// The usage text of the help box.
extern const char kUsageText[];

// Applies the program's switches to the controller: "?" or "H" show the usage box
// (the program goes on), "NoTrayIcon" drops the tray icon, "LocationID <id>" sets the
// Location ID, "ZTR <url>" sets the server to the rest of the line and ends the scan.
void ApplyCommandLine(const wchar_t* commandLine, VLPopupController* controller);

class CPopupApp {
public:
    // Creates the controller, loads the settings and applies the command line.
    CPopupApp();
    // Saves the settings.
    virtual ~CPopupApp();
    CPopupApp(const CPopupApp&) = delete;
    CPopupApp& operator=(const CPopupApp&) = delete;

    // Starts WinSock, creates the main window, starts the controller and runs the
    // message loop; answers the loop's result (or WinSock's failure code).
    virtual int Run();

private:
    // Both live until the process ends: the poll thread keeps using the controller, and
    // no exchange is waited for at exit.
    VLPopupController* controller_;
    CMainWindow* mainWindow_ = nullptr;
};

int RunApplication(const wchar_t* commandLine, int showCommand);
