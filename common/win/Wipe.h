// Wiping secrets (pass phrases, plain text) before their memory is freed: with
// SecureZeroMemory, a store that the compiler may not drop although nothing reads it.
#pragma once

#include <windows.h>

#include <string>

namespace win {

// Zeroes the string's whole buffer, spare capacity included, and leaves it empty on the
// same buffer.
inline void Wipe(std::string& text) {
    text.resize(text.capacity());
    SecureZeroMemory(text.data(), text.size());
    text.clear();
}

// Wipes a string when the scope ends, however it ends. Never guard a string that is
// returned: it would be wiped on its way out.
class WipeOnExit {
public:
    explicit WipeOnExit(std::string& text) : text_(text) {}
    ~WipeOnExit() { Wipe(text_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    std::string& text_;
};

}  // namespace win
