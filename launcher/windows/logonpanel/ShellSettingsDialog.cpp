#include "ShellSettingsDialog.h"

#include "SecretText.h"
#include "WinlogonSettings.h"
#include "resource.h"

#include <ui/Window.h>
#include <win/SystemError.h>

namespace {

constexpr int kFieldChars = 256;  // what an edit box gives, NUL included

void ShowAccessError(HWND owner) {
    MessageBoxA(owner, "Could not access the Windows Logon settings!", "Error", MB_OK | MB_ICONERROR);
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
