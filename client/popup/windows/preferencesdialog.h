// The Preferences dialog: edits the server, the Location ID, auto-start at login and
// the all-users mode in the settings model. It only writes the model; the main window
// saves the settings and reconnects.
#pragma once

#include <ui/Dialog.h>
#include <ui/Window.h>

class VLPopupController;

class CPreferencesDialog : public ui::ModalDialog {
public:
    explicit CPreferencesDialog(VLPopupController* controller);

protected:
    bool OnInitDialog() override;
    bool OnCommand(WORD id, WORD code) override;

private:
    void Accept();

    VLPopupController* controller_;
};
