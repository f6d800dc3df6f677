/*
 * Centres the dialog on its parent and fills in the version text as it initialises.
 */
#include "aboutdialog.h"

#include "resource.h"

CAboutDlg::CAboutDlg() : ModalDialog(IDD_ABOUTBOX) {}

bool CAboutDlg::OnInitDialog() {
    ui::CenterWindow(Handle(), GetParent(Handle()));
    SetWindowTextA(Item(IDC_VERSION), kVersionText);
    return true;
}
