/*
 * Lets tests change spooler settings under HKEY_LOCAL_MACHINE and undoes the changes when the
 * object is destroyed. The constructor saves two values, so create the object before writing to
 * them. The destructor deletes the keys that PrinterKey() recorded, then puts the saved values
 * back. The setters and readers are static and record nothing, so any other value a test sets
 * stays unless it lies in a key from PrinterKey().
 */
#include "SpoolerRegistryState.h"

namespace agent_test {

SpoolerRegistryState::SpoolerRegistryState() {
    saved_.push_back(Save(kPrintersKeyPath, "DefaultSpoolDirectory"));
    saved_.push_back(Save(kPrintKeyPath, "DisableServerFilePooling"));
}

SpoolerRegistryState::~SpoolerRegistryState() {
    // Deleting a key takes its values with it, but fails while the key has subkeys.
    for (const std::string& key : printerKeys_) RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
    for (const Saved& saved : saved_) Restore(saved);
}

// Creates the key when it does not exist yet. If the key cannot be opened, nothing is written and
// the caller is not told.
void SpoolerRegistryState::SetValue(const std::string& key, const char* name, DWORD type, const std::string& bytes) {
    HKEY handle = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS) {
        return;
    }
    RegSetValueExA(handle, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    RegCloseKey(handle);
}

void SpoolerRegistryState::SetText(const std::string& key, const char* name, const std::string& text) {
    // The extra byte is the terminator that c_str() guarantees, which REG_SZ data should include:
    // "abc" is stored as 4 bytes.
    SetValue(key, name, REG_SZ, std::string(text.c_str(), text.size() + 1));
}

void SpoolerRegistryState::SetWideText(const std::string& key, const wchar_t* name, const std::wstring& text) {
    HKEY handle = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS) {
        return;
    }
    // The size counts bytes, not characters, and includes the terminator: "abc" takes (3 + 1) * 2
    // = 8 bytes.
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

void SpoolerRegistryState::RemoveValue(const std::string& key, const char* name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &handle) != ERROR_SUCCESS) return;
    RegDeleteValueA(handle, name);
    RegCloseKey(handle);
}

std::optional<std::string> SpoolerRegistryState::ReadText(const std::string& key, const char* name) {
    char buffer[1024] = {};
    // One byte is held back so that the zeroed buffer still ends in a terminator. A text that does
    // not fit in the other 1023 bytes gives nullopt, just as an absent value does.
    DWORD size = sizeof buffer - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::string(buffer);
}

std::optional<DWORD> SpoolerRegistryState::ReadNumber(const std::string& key, const char* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    // The type filter makes a value of another type fail, so text holding digits gives nullopt,
    // not a number.
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

// An existing key is opened rather than refused, and is deleted at the end all the same, so pass a
// name that no installed printer uses.
std::string SpoolerRegistryState::PrinterKey(const std::string& printerName) {
    const std::string key = std::string(kPrintersKeyPath) + "\\" + printerName;
    HKEY handle = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) ==
        ERROR_SUCCESS) {
        RegCloseKey(handle);
    }
    // Recorded even when creation failed; deleting a key that does not exist merely returns an
    // error.
    printerKeys_.push_back(key);
    return key;
}

SpoolerRegistryState::Saved SpoolerRegistryState::Save(const std::string& key, const char* name) {
    Saved saved{key, name, std::nullopt, 0};
    BYTE buffer[2048];
    DWORD size = sizeof buffer;
    // RRF_NOEXPAND keeps variables such as %SystemRoot% in a REG_EXPAND_SZ as written, so
    // Restore() puts back the stored text and not its expansion.
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &saved.type, buffer, &size) ==
        ERROR_SUCCESS) {
        saved.bytes = std::vector<BYTE>(buffer, buffer + size);
    }
    return saved;
}

void SpoolerRegistryState::Restore(const Saved& saved) {
    // Tests for presence, not length: a value that existed with no data is written back empty,
    // while nullopt means it was absent and has to be removed.
    if (saved.bytes) {
        SetValue(saved.key, saved.name, saved.type, std::string(saved.bytes->begin(), saved.bytes->end()));
    } else {
        RemoveValue(saved.key, saved.name);
    }
}

}  // namespace agent_test
