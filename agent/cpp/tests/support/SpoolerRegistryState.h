// The spooler's registry values that tests change, put back as they were when the test
// ends: the Printers key's DefaultSpoolDirectory, DisableServerFilePooling, and printer
// keys made for the test.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace agent_test {

constexpr const char* kPrintKeyPath = "SYSTEM\\CurrentControlSet\\Control\\Print";
constexpr const char* kPrintersKeyPath = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";

class SpoolerRegistryState {
public:
    SpoolerRegistryState();
    ~SpoolerRegistryState();
    SpoolerRegistryState(const SpoolerRegistryState&) = delete;
    SpoolerRegistryState& operator=(const SpoolerRegistryState&) = delete;

    // Sets (or with nullopt removes) a value under HKLM; bytes as given (no terminator added).
    static void SetValue(const std::string& key, const char* name, DWORD type, const std::string& bytes);
    static void SetText(const std::string& key, const char* name, const std::string& text);
    // A REG_SZ written wide, as a wide writer leaves it (characters beyond the code page).
    static void SetWideText(const std::string& key, const wchar_t* name, const std::wstring& text);
    static void RemoveValue(const std::string& key, const char* name);
    static std::optional<std::string> ReadText(const std::string& key, const char* name);
    static std::optional<DWORD> ReadNumber(const std::string& key, const char* name);

    // A printer key that is removed again when the test ends.
    std::string PrinterKey(const std::string& printerName);

private:
    struct Saved {
        std::string key;
        const char* name;
        std::optional<std::vector<BYTE>> bytes;
        DWORD type = 0;
    };
    static Saved Save(const std::string& key, const char* name);
    static void Restore(const Saved& saved);

    std::vector<Saved> saved_;
    std::vector<std::string> printerKeys_;
};

}  // namespace agent_test
