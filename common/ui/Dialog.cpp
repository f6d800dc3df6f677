/*
 * Runs a modal dialog by passing the object's address through the creation parameter into the
 * window's user data, where the dialog procedure finds it for later messages.
 */
#include "Dialog.h"

#include <vector>

namespace ui {

INT_PTR ModalDialog::DoModal(HWND owner) {
    // A Unicode dialog: its edit boxes keep any text, whichever calls fill and read them.
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceId_), owner, &ModalDialog::DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

std::wstring ModalDialog::WideItemText(int id, int size) const {
    // Size must be at least 1. With size 5, "abcdef" comes back as "abcd" plus the terminator.
    std::vector<wchar_t> text(static_cast<size_t>(size), L'\0');
    GetDlgItemTextW(hwnd_, id, text.data(), size);
    return text.data();
}

INT_PTR CALLBACK ModalDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<ModalDialog*>(lParam);
        self->hwnd_ = hwnd;
        // Stored before OnInitDialog, so messages that it triggers already reach the object; those
        // arriving before WM_INITDIALOG find null and get FALSE.
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        return self->OnInitDialog() ? TRUE : FALSE;
    }
    auto* self = reinterpret_cast<ModalDialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!self) return FALSE;
    if (message == WM_COMMAND) {
        const WORD id = LOWORD(wParam);
        if (self->OnCommand(id, HIWORD(wParam))) return TRUE;
        if (id == IDOK || id == IDCANCEL) {
            self->EndDialog(id);
            return TRUE;
        }
    } else if (message == WM_NCDESTROY) {
        self->hwnd_ = nullptr;
    }
    return FALSE;
}

}  // namespace ui
