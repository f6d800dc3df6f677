/*
 * Holds the starter's fixed texts and shows each in a modal message box. Failures that carry a
 * number pass through ShowWithCode, which formats it into the text; the others go straight to
 * Show. The calls block until the user dismisses the box, so the flow that reports a failure
 * returns its exit status only afterwards.
 */
#include "StartMessages.h"

#include <cstdio>

namespace start {
namespace {

// Shown as it stands, not as a format. The default name repeats the literal in RunStarter and the
// optional extension describes WrapperCommandLine, so a change there needs one here.
constexpr const char* kUsage =
    ".\\Start [--start] [.conf_filename]\tStarts the VL-4 service (default action).\n"
    ".\\Start --install [.conf_filename]\tInstalls the VL-4 service.\n"
    ".\\Start --console [.conf_filename]\tRuns the VL-4 service in a console window.\n"
    "                                \tPress Ctrl+C to kill the process.\n"
    "\n"
    "Specify a filename after the operation to use a specific configuration file.\n"
    "The default if not given is:  ztr-agent.conf\n"
    "The .conf extension is optional.\n"
    "\n"
    "An error will occur if --start is used and the service is not already installed.\n"
    "However, '--install --start' may be used together to install and automatically start\n"
    "the service after successful installation.";

// This is a printf format: it must keep exactly one conversion, %ld, to match the long that
// ShowWithCode passes, and a literal percent sign would have to be written %%.
constexpr const char* kInstallFailure =
    "The VL-4 install service operation did not complete as expected.\n"
    "\n"
    "This indicates one of the following:\n"
    "1. You are not logged in as a user with administrator privileges, and therefore\n"
    "    cannot control services.\n"
    "\n"
    "2. The Windows service database is locked, perhaps because you have the Services\n"
    "    Control Panel window open.\n"
    "\n"
    "3. The .conf file does not have a valid Java program path. The default\n"
    "    location is ..\\jre. Use any text editor to input the path, or re-install\n"
    "    from the original installer to recover the ..\\jre directory.\n"
    "\n"
    "4. Or, your installation simply failed, and you should reinstall.\n"
    "\n"
    "Please contact your support representative for assistance.\n"
    "Win32 error code is %ld.";

// Also a format with a single %ld, under the same rule as kInstallFailure.
constexpr const char* kStartFailure =
    "The VL-4 start service operation did not complete as expected.\n"
    "\n"
    "This indicates one of the following:\n"
    "1. The VL-4 service may already be running, or network ports that it\n"
    "    requires (TCP 7767-7773) may be in use by another application.\n"
    "\n"
    "2. You are not logged in as a user with administrator privileges, and therefore\n"
    "    cannot control services.\n"
    "\n"
    "3. '.\\Start --install' has not been run to install the VL-4 service.\n"
    "    Run '.\\Start --install' to install the Windows service, or use '.\\Start --console' to\n"
    "    run VL-4 in a console window.\n"
    "\n"
    "4. The .conf file does not have a valid Java program path. The default\n"
    "    location is ..\\jre. Use any text editor to input the path, or re-install\n"
    "    from the original installer to recover the ..\\jre directory.\n"
    "\n"
    "5. Or, your installation simply failed, and you should reinstall.\n"
    "\n"
    "Please contact your support representative for assistance.\n"
    "Win32 error code is %ld.";

void Show(const char* text, const char* caption, UINT icon) {
    // With no owner window the box stands alone, since the starter has no window of its own.
    MessageBoxA(nullptr, text, caption, MB_OK | icon);
}

void ShowWithCode(const char* format, long code, const char* caption) {
    // The buffer must hold the longest format plus the digits of the code. snprintf cuts a longer
    // text and still ends it with NUL, so growth beyond 2047 characters would lose the end, where
    // the code stands.
    char text[2048];
    std::snprintf(text, sizeof text, format, code);
    Show(text, caption, MB_ICONERROR);
}

}  // namespace

void ShowUsage() {
    Show(kUsage, "VL-4 Start Syntax", MB_ICONINFORMATION);
}

void ShowNoService() {
    Show("The requested VL-4 service is not installed.\nUse '--install' to install the service first.", "No VL-4 Service",
         MB_ICONWARNING);
}

// The code arrives as a DWORD cast to long, so a wrapper that exits with 0xFFFFFFFF is shown as
// -1.
void ShowInstallFailure(long code) {
    ShowWithCode(kInstallFailure, code, "VL-4 Failed to Install");
}

// Takes no code because a timed-out run has no exit code to show. RunWaited receives this function
// and its failure counterpart as pointers, so their signatures must stay as they are.
void ShowInstallTimeout() {
    Show("The VL-4 install service operation did not complete as expected.", "Timeout on install", MB_ICONERROR);
}

void ShowStartFailure(long code) {
    ShowWithCode(kStartFailure, code, "VL-4 Failed to Start");
}

void ShowStartTimeout() {
    Show("The VL-4 start service operation did not complete as expected.", "Timeout on start", MB_ICONERROR);
}

void ShowCommandLineNotRepresentable() {
    Show("The command line holds a character that the system code page cannot represent.", "VL-4 Start", MB_ICONERROR);
}

}  // namespace start
