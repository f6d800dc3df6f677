// The "Logon Panel" dialog: shows the station's Winlogon values and writes them on OK.
#pragma once

#include "SecretStore.h"

#include <ui/Dialog.h>

class ShellSettingsDialog : public ui::ModalDialog {
public:
    explicit ShellSettingsDialog(SecretStore& secrets);

protected:
    bool OnInitDialog() override;
    bool OnCommand(WORD id, WORD code) override;

private:
    void Save();

    SecretStore& secrets_;
    bool ntFamily_ = true;
};
