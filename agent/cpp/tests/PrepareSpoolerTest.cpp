// PrepareSpooler on each Windows version, through a monitor started with prepare set:
// the printer's spooling attributes and the spooler's registry values it forces. Each
// version runs in a copy of the probe program for which Wine reports that version.
#include "SpoolerRegistryState.h"

#include <winspool.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace agent_test;

namespace {

// Keeps the trailing backslash, so callers can append a file name directly. Without a backslash in
// the path, rfind gives npos, npos + 1 wraps to 0, and the result is empty.
std::string ProgramFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.rfind('\\') + 1);
}

// A copy of the probe for which Wine reports the given Windows version.
class ProbeForVersion {
public:
    // For "win7" the copy is agent_prepare_probe-win7.exe, and the registry key ends in that same
    // file name, which is how Wine matches the two. The key must be written before Run starts the
    // program. FALSE lets the copy replace a leftover one.
    explicit ProbeForVersion(const std::string& wineVersion)
        : name_("agent_prepare_probe-" + wineVersion + ".exe"),
          appKey_("Software\\Wine\\AppDefaults\\" + name_) {
        CopyFileA((ProgramFolder() + "agent_prepare_probe.exe").c_str(), (ProgramFolder() + name_).c_str(), FALSE);
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, appKey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        // The size of a REG_SZ value counts the terminating zero, hence the + 1.
        RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(wineVersion.c_str()),
                       static_cast<DWORD>(wineVersion.size() + 1));
        RegCloseKey(key);
    }
    ~ProbeForVersion() {
        RegDeleteKeyA(HKEY_CURRENT_USER, appKey_.c_str());
        DeleteFileA((ProgramFolder() + name_).c_str());
    }

    // The probe's output, or nothing when it did not run to its end.
    std::optional<std::string> Run(DWORD attributes) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return std::nullopt;
        // Both pipe ends are created inheritable; this takes the read end back, so the probe
        // inherits just the end it writes to.
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd;
        startup.hStdError = writeEnd;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        char attributesText[16];
        // Hex digits without a prefix, as the probe parses its argument with base 16. A DWORD
        // needs at most 8 digits and the zero, so 16 characters suffice.
        std::snprintf(attributesText, sizeof attributesText, "%lx", attributes);
        std::string commandLine = "\"" + ProgramFolder() + name_ + "\" " + attributesText;
        PROCESS_INFORMATION process{};
        const BOOL started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                            ProgramFolder().c_str(), &startup, &process);
        // With this process's write end closed, the pipe breaks when the probe ends.
        CloseHandle(writeEnd);
        std::string output;
        if (started) {
            output = ReadUntilExit(process.hProcess, readEnd);
            DWORD exitCode = 1;
            GetExitCodeProcess(process.hProcess, &exitCode);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
            // A probe that gives up early may have printed valid lines already. The added text,
            // such as "exit 4" when no hook became active, makes the comparison with Expected fail
            // and names the step.
            if (exitCode != 0) output += "exit " + std::to_string(exitCode);
        }
        CloseHandle(readEnd);
        if (!started) return std::nullopt;
        std::string normalized;
        // The C runtime writes line ends as "\r\n" in text mode, while Expected uses "\n".
        for (const char c : output) {
            if (c != '\r') normalized += c;
        }
        return normalized;
    }

private:
    // The probe's output until it ends; a probe that has not ended after a minute is
    // stopped, so that a broken one fails the test instead of hanging it.
    static std::string ReadUntilExit(HANDLE process, HANDLE output) {
        std::string text;
        const ULONGLONG deadline = GetTickCount64() + 60000;
        for (;;) {
            DWORD available = 0;
            // ReadFile on an empty pipe would block and the deadline would not be checked, so the
            // loop reads just when data is waiting.
            if (PeekNamedPipe(output, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
                char buffer[512];
                DWORD read = 0;
                if (ReadFile(output, buffer, sizeof buffer, &read, nullptr)) text.append(buffer, read);
                continue;
            }
            // The 10 ms wait also paces the polling. The probe may write between the peek above
            // and its end, so the pipe is checked once more before the text counts as complete.
            if (WaitForSingleObject(process, 10) == WAIT_OBJECT_0) {
                if (PeekNamedPipe(output, nullptr, 0, nullptr, &available, nullptr) && available > 0) continue;
                return text;
            }
            if (GetTickCount64() > deadline) {
                TerminateProcess(process, 99);
                return text + "(stopped after a minute)";
            }
        }
    }

    // name_ must stay declared before appKey_, because members are initialized in this order and
    // appKey_ is built from name_.
    std::string name_;
    std::string appKey_;
};

// This is 0x2 + 0x8 + 0x40 = 0x4A. Trading DIRECT for QUEUED (0x1) gives the 0x49 expected below,
// and RAW_ONLY (0x1000) on top gives 0x1049.
constexpr DWORD kDirectShared = PRINTER_ATTRIBUTE_DIRECT | PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_LOCAL;
const std::string kPrinterKey = std::string(kPrintersKeyPath) + "\\Lab Laser 1";

// A null setPrinter leaves its line out, so the comparison then fails on any SetPrinterW call.
// Otherwise exactly one call at level 2 is accepted.
std::string Expected(const char* version, const char* setPrinter) {
    std::string text = std::string("version ") + version + "\n";
    if (setPrinter) text += std::string("setprinter level=2 attributes=") + setPrinter + "\n";
    return text + "callbacks 0\npending none\nviolations 0\n";
}

}  // namespace

// The 5.x rows gain RAW_ONLY, the 6.x rows do not. Attributes that already fit, such as QUEUED
// with SHARED on 6.1, cause no write. The registry work differs too: 5.0 changes neither value,
// 5.1 copies the default spool directory to the printer, and 5.2 and later disable pooling.
TEST(PrepareSpooler, PerWindowsVersion) {
    const struct {
        const char* wineVersion;
        const char* reported;
        DWORD attributes;
        const char* setPrinter;  // attributes written back, or null for no write
        bool poolingDisabled;    // DisableServerFilePooling set to 1
        bool spoolDirectoryPinned;
    } cases[] = {
        {"win2k", "5.0", kDirectShared, "0x1049", false, false},
        {"winxp", "5.1", kDirectShared, "0x1049", false, true},
        {"win2003", "5.2", kDirectShared, "0x1049", true, false},
        {"win7", "6.1", kDirectShared, "0x49", true, false},
        {"win10", "6.2", kDirectShared, "0x49", true, false},
        {"win7", "6.1", PRINTER_ATTRIBUTE_QUEUED | PRINTER_ATTRIBUTE_SHARED, nullptr, true, false},
        {"win7", "6.1", PRINTER_ATTRIBUTE_DIRECT | PRINTER_ATTRIBUTE_RAW_ONLY, "0x1001", true, false},
        {"winxp", "5.1", PRINTER_ATTRIBUTE_QUEUED | PRINTER_ATTRIBUTE_RAW_ONLY, nullptr, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.wineVersion) + " with attributes " + std::to_string(c.attributes));
        SpoolerRegistryState registry;
        // With the value removed first, finding none after the run proves that the probe did not
        // write it.
        registry.RemoveValue(kPrintKeyPath, "DisableServerFilePooling");
        registry.SetText(kPrintersKeyPath, "DefaultSpoolDirectory", "C:\\spool\\pooled");
        registry.PrinterKey("Lab Laser 1");

        ProbeForVersion probe(c.wineVersion);
        EXPECT_EQ(probe.Run(c.attributes).value_or("(did not start)"), Expected(c.reported, c.setPrinter));
        EXPECT_EQ(SpoolerRegistryState::ReadNumber(kPrintKeyPath, "DisableServerFilePooling"),
                  c.poolingDisabled ? std::optional<DWORD>(1) : std::nullopt);
        EXPECT_EQ(SpoolerRegistryState::ReadText(kPrinterKey, "SpoolDirectory"),
                  c.spoolDirectoryPinned ? std::optional<std::string>("C:\\spool\\pooled") : std::nullopt);
    }
}

// A printer's own SpoolDirectory survives the 5.1 run, and so does the pooling value of 0, which
// that version leaves alone. The 5.2 run on the same registry then turns the 0 into 1, so an
// existing value there does not prevent the write.
TEST(PrepareSpooler, KeepsWhatIsAlreadySet) {
    SpoolerRegistryState registry;
    // The length is given because a string built from the literal alone would end at its first
    // zero and be empty, not the four bytes of a DWORD.
    registry.SetValue(kPrintKeyPath, "DisableServerFilePooling", REG_DWORD, std::string("\0\0\0\0", 4));
    registry.SetText(kPrintersKeyPath, "DefaultSpoolDirectory", "C:\\spool\\pooled");
    registry.SetText(registry.PrinterKey("Lab Laser 1"), "SpoolDirectory", "D:\\own");

    ProbeForVersion xp("winxp");
    EXPECT_EQ(xp.Run(kDirectShared).value_or("(did not start)"), Expected("5.1", "0x1049"));
    EXPECT_EQ(SpoolerRegistryState::ReadText(kPrinterKey, "SpoolDirectory"), std::optional<std::string>("D:\\own"));
    EXPECT_EQ(SpoolerRegistryState::ReadNumber(kPrintKeyPath, "DisableServerFilePooling"), std::optional<DWORD>(0));

    ProbeForVersion server2003("win2003");
    EXPECT_EQ(server2003.Run(kDirectShared).value_or("(did not start)"), Expected("5.2", "0x1049"));
    EXPECT_EQ(SpoolerRegistryState::ReadNumber(kPrintKeyPath, "DisableServerFilePooling"), std::optional<DWORD>(1));
}
