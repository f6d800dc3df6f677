#include "preferencesdialog.h"

#include "VLPopupController.h"
#include "resource.h"

#include <algorithm>

namespace {
constexpr int kFieldChars = 256;  // what either edit field gives the model, NUL included
}

CPreferencesDialog::CPreferencesDialog(VLPopupController* controller)
    : ModalDialog(IDD_PREFERENCES), controller_(controller) {}

bool CPreferencesDialog::OnInitDialog() {
    // Centred on the owner; opened before the main window was ever shown, on the screen.
    ui::CenterWindow(Handle(), GetParent(Handle()));
    const VLPopupModel& model = controller_->GetModel();
    SetDlgItemTextA(Handle(), IDC_SERVER, model.GetServer());
    SetDlgItemTextA(Handle(), IDC_LOCATION, model.GetLocationId());
    SetChecked(IDC_AUTOSTART, model.IsAutoStart());
    SetChecked(IDC_ALLUSERS, model.IsAllUsers());

    EnableItem(IDC_SERVER, !model.IsSettingsReadOnly());
    EnableItem(IDC_LOCATION, !model.IsSettingsReadOnly());
    EnableItem(IDC_AUTOSTART, !model.IsRunKeyReadOnly());
    EnableItem(IDC_ALLUSERS, !model.IsMachineRunKeyReadOnly());
    EnableItem(IDOK, !model.IsSettingsReadOnly() || !model.IsRunKeyReadOnly());
    return true;
}

bool CPreferencesDialog::OnCommand(WORD id, WORD) {
    if (id != IDOK) return false;  // Cancel, Escape and the close box leave the model alone
    // Enter reaches the dialog as OK even while the button is disabled (nothing can be saved).
    if (IsWindowEnabled(Item(IDOK))) Accept();
    return true;
}

void CPreferencesDialog::Accept() {
    VLPopupModel& model = controller_->GetModel();
    // A server typed as a Windows path keeps working as a URL.
    std::string server = ItemText(IDC_SERVER, kFieldChars);
    std::replace(server.begin(), server.end(), '\\', '/');
    SetDlgItemTextA(Handle(), IDC_SERVER, server.c_str());
    model.SetServer(server.c_str());
    model.SetLocationId(ItemText(IDC_LOCATION, kFieldChars).c_str());
    model.SetAutoStart(IsChecked(IDC_AUTOSTART));
    model.SetAllUsers(IsChecked(IDC_ALLUSERS));
    EndDialog(IDOK);
}
