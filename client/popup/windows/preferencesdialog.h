// The Preferences dialog: edits the server, the Location ID, auto-start at login and
// the all-users mode in the settings model. It only writes the model; the main window
// saves the settings and reconnects. The fields are read wide: a server or Location ID
// that the system code page cannot represent is refused with a message box, and the
// dialog stays open with nothing stored.
#pragma once

#include <ui/Dialog.h>
#include <ui/Window.h>

#include <optional>
#include <string>

class VLPopupController;

class CPreferencesDialog : public ui::ModalDialog {
public:
    explicit CPreferencesDialog(VLPopupController* controller);

protected:
    bool OnInitDialog() override;
    bool OnCommand(WORD id, WORD code) override;

private:
    void Accept();
    // `text` of the item `id` in the code page exactly; else tells the user which field
    // (`field`) cannot be stored, puts the focus on it and answers nothing.
    std::optional<std::string> ExactItemText(int id, const std::wstring& text, const char* field);

    VLPopupController* controller_;
};
