// The text of a password box, held in one fixed buffer of its own that is wiped when it
// goes (or earlier, on Wipe): no copy of the password outlives the save.
#pragma once

#include <windows.h>

#include <string_view>

class SecretText {
public:
    static constexpr int kCapacity = 256;  // what an edit box gives, NUL included

    SecretText() = default;
    ~SecretText() { Wipe(); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    // Reads the text of a dialog item (cut to kCapacity - 1 characters).
    void ReadFrom(HWND dialog, int id) { GetDlgItemTextW(dialog, id, text_, kCapacity); }
    std::wstring_view View() const { return text_; }
    void Wipe() { SecureZeroMemory(text_, sizeof text_); }

private:
    wchar_t text_[kCapacity] = {};
};
