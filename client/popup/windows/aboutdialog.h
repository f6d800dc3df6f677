// The About box: the program's name and version.
#pragma once

#include <ui/Dialog.h>
#include <ui/Window.h>

class CAboutDlg : public ui::ModalDialog {
public:
    static constexpr const char* kVersionText = "WebClient v25.01.31";

    CAboutDlg();

protected:
    bool OnInitDialog() override;
};
