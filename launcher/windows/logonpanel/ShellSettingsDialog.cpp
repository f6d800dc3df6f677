#include "ShellSettingsDialog.h"

#include "SecretText.h"
#include "WinlogonSettings.h"
#include "resource.h"

#include <ui/Window.h>
#include <win/SystemError.h>

#include <cstdio>

namespace {

constexpr int kFieldChars = 256;  // what is read from a box and stored, NUL included
static_assert(SecretText::kCapacity == kFieldChars, "the password box is read like the others");

struct Box {
    int id;
    const char* name;
};
constexpr Box kBoxes[] = {{IDC_DOMAIN, "domain"}, {IDC_USERNAME, "user name"}, {IDC_PASSWORD, "password"}};

void ShowAccessError(HWND owner) {
    MessageBoxA(owner, "Could not access the Windows Logon settings!", "Error", MB_OK | MB_ICONERROR);
}

// Typing and pasting stop at what is stored; a longer text put in otherwise (a longer
// value shown as stored) is refused with a message rather than stored cut. Answers
// whether every box fits.
bool BoxesFit(HWND dialog) {
    for (const Box& box : kBoxes) {
        if (GetWindowTextLengthW(GetDlgItem(dialog, box.id)) < kFieldChars) continue;
        char text[160];
        snprintf(text, sizeof text, "The %s is longer than %d characters. Shorten it, then press OK again.", box.name,
                 kFieldChars - 1);
        MessageBoxA(dialog, text, "Error", MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

bool IsNtFamily() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    return !GetVersionExA(&version) || version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

}  // namespace

ShellSettingsDialog::ShellSettingsDialog(SecretStore& secrets) : ModalDialog(IDD_LOGONPANEL), secrets_(secrets) {}

bool ShellSettingsDialog::OnInitDialog() {
    ui::CenterWindow(Handle(), GetParent(Handle()));
    ntFamily_ = IsNtFamily();
    win::UniqueKey key;
    if (winlogon::OpenKey(ntFamily_, key) != ERROR_SUCCESS) {
        ShowAccessError(Handle());
        EndDialog(IDCANCEL);
        return true;
    }
    for (const Box& box : kBoxes) SendDlgItemMessageW(Handle(), box.id, EM_SETLIMITTEXT, kFieldChars - 1, 0);
    const winlogon::Shown shown = winlogon::Load(key.Get(), ntFamily_);
    SetChecked(IDC_STATIONSHELL, shown.stationShell);
    SetChecked(IDC_AUTOLOGON, shown.autoLogon);
    if (ntFamily_) {
        SetDlgItemTextW(Handle(), IDC_DOMAIN, shown.domain.c_str());
    } else {
        EnableItem(IDC_DOMAIN, false);
    }
    SetDlgItemTextW(Handle(), IDC_USERNAME, shown.user.c_str());
    // The password box starts empty: the stored password is never shown.
    return true;
}

bool ShellSettingsDialog::OnCommand(WORD id, WORD) {
    if (id != IDOK) return false;
    Save();
    return true;
}

void ShellSettingsDialog::Save() {
    if (!BoxesFit(Handle())) return;  // the dialog stays, so that the user can shorten the text
    win::UniqueKey key;
    if (winlogon::OpenKey(ntFamily_, key) != ERROR_SUCCESS) {
        ShowAccessError(Handle());  // the dialog stays, so that the user can cancel
        return;
    }
    winlogon::Shown shown;
    shown.stationShell = IsChecked(IDC_STATIONSHELL);
    shown.autoLogon = IsChecked(IDC_AUTOLOGON);
    shown.domain = WideItemText(IDC_DOMAIN, kFieldChars);
    shown.user = WideItemText(IDC_USERNAME, kFieldChars);
    SecretText password;  // wiped when the save is done
    password.ReadFrom(Handle(), IDC_PASSWORD);
    const DWORD error = winlogon::Save(key.Get(), ntFamily_, shown, password.View(),
                                       win::ModuleFilePath(nullptr), secrets_);
    password.Wipe();
    if (error != ERROR_SUCCESS) {
        MessageBoxA(Handle(), "Could not store the automatic logon password!", "Error", MB_OK | MB_ICONERROR);
        return;
    }
    EndDialog(IDOK);
}
