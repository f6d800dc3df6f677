#include "preferencesdialog.h"

#include "VLPopupController.h"
#include "resource.h"

#include <win/Text.h>

#include <algorithm>
#include <optional>

namespace {
constexpr int kFieldChars = 256;  // what either edit field gives the model, NUL included
}

CPreferencesDialog::CPreferencesDialog(VLPopupController* controller)
    : ModalDialog(IDD_PREFERENCES), controller_(controller) {}

bool CPreferencesDialog::OnInitDialog() {
    // Centred on the owner; opened before the main window was ever shown, on the screen.
    ui::CenterWindow(Handle(), GetParent(Handle()));
    const VLPopupModel& model = controller_->GetModel();
    SetDlgItemTextW(Handle(), IDC_SERVER, win::ToWide(model.GetServer()).c_str());
    SetDlgItemTextW(Handle(), IDC_LOCATION, win::ToWide(model.GetLocationId()).c_str());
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

std::optional<std::string> CPreferencesDialog::ExactItemText(int id, const std::wstring& text, const char* field) {
    std::optional<std::string> exact = win::ToMultiByteExact(text);
    if (exact) return exact;
    // The model keeps text in the code page: a look-alike would name another server or
    // location, so the value is refused and the user may type it again.
    const std::string message = std::string("The ") + field +
                                " holds a character that the system code page cannot represent.\n\n"
                                "Please type it with other characters.";
    MessageBoxA(Handle(), message.c_str(), "Settings cannot be Saved", MB_ICONHAND);
    SetFocus(Item(id));
    SendMessageW(Item(id), EM_SETSEL, 0, -1);
    return std::nullopt;
}

void CPreferencesDialog::Accept() {
    // A server typed as a Windows path keeps working as a URL.
    std::wstring typedServer = WideItemText(IDC_SERVER, kFieldChars);
    std::replace(typedServer.begin(), typedServer.end(), L'\\', L'/');
    SetDlgItemTextW(Handle(), IDC_SERVER, typedServer.c_str());
    const std::optional<std::string> server = ExactItemText(IDC_SERVER, typedServer, "server URL");
    if (!server) return;
    const std::optional<std::string> location =
        ExactItemText(IDC_LOCATION, WideItemText(IDC_LOCATION, kFieldChars), "Location ID");
    if (!location) return;

    VLPopupModel& model = controller_->GetModel();
    model.SetServer(server->c_str());
    model.SetLocationId(location->c_str());
    model.SetAutoStart(IsChecked(IDC_AUTOSTART));
    model.SetAllUsers(IsChecked(IDC_ALLUSERS));
    EndDialog(IDOK);
}
