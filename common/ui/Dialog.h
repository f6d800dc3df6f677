// A modal dialog from a dialog resource of the program, run by a C++ object that
// lives for the one run (usually on the stack of a command handler).
#pragma once

#include <windows.h>

#include <string>

namespace ui {

class ModalDialog {
public:
    explicit ModalDialog(int resourceId) : resourceId_(resourceId) {}
    virtual ~ModalDialog() = default;
    ModalDialog(const ModalDialog&) = delete;
    ModalDialog& operator=(const ModalDialog&) = delete;

    // Runs the dialog owned by `owner` (may be null); answers the value the dialog
    // ended with, or -1 when it could not be created.
    INT_PTR DoModal(HWND owner);

    HWND Handle() const { return hwnd_; }
    HWND Item(int id) const { return GetDlgItem(hwnd_, id); }

protected:
    // WM_INITDIALOG; true lets the system set the focus.
    virtual bool OnInitDialog() { return true; }
    // WM_COMMAND; true when handled. Unhandled IDOK and IDCANCEL (also Escape and the
    // close box) end the dialog with their id.
    virtual bool OnCommand(WORD id, WORD code) { return false; }
    void EndDialog(INT_PTR result) { ::EndDialog(hwnd_, result); }

    // The text of an item, read into `size` characters (so cut to size less one).
    std::wstring WideItemText(int id, int size) const;
    bool IsChecked(int id) const { return IsDlgButtonChecked(hwnd_, id) == BST_CHECKED; }
    void SetChecked(int id, bool checked) const { CheckDlgButton(hwnd_, id, checked ? BST_CHECKED : BST_UNCHECKED); }
    void EnableItem(int id, bool enable) const { EnableWindow(Item(id), enable ? TRUE : FALSE); }

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    int resourceId_;
    HWND hwnd_ = nullptr;
};

}  // namespace ui
