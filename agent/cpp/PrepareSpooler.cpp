#include "PrepareSpooler.h"

#include "SpoolerBuffer.h"
#include "SpoolerRegistry.h"

#include <winspool.h>

namespace agent {

namespace {

struct WindowsVersion {
    DWORD major;
    DWORD minor;
    bool AtLeast(DWORD wantMajor, DWORD wantMinor) const {
        return major > wantMajor || (major == wantMajor && minor >= wantMinor);
    }
    bool Is(DWORD wantMajor, DWORD wantMinor) const { return major == wantMajor && minor == wantMinor; }
};

WindowsVersion CurrentVersion() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) return {0, 0};
    return {info.dwMajorVersion, info.dwMinorVersion};
}

void ForceQueuedSpooling(HANDLE printer, PRINTER_INFO_2A& info, const WindowsVersion& version) {
    const DWORD before = info.Attributes;
    if (!version.AtLeast(6, 1)) info.Attributes |= PRINTER_ATTRIBUTE_RAW_ONLY;
    info.Attributes &= ~PRINTER_ATTRIBUTE_DIRECT;
    info.Attributes |= PRINTER_ATTRIBUTE_QUEUED;
    if (info.Attributes != before) SetPrinterA(printer, 2, reinterpret_cast<BYTE*>(&info), 0);
}

void DisableServerFilePooling() {
    const UniqueKey key = OpenLocalMachineKey(kPrintKey, KEY_ALL_ACCESS);
    if (!key) return;
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    const LONG read =
        RegQueryValueExA(key.get(), "DisableServerFilePooling", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    if (read == ERROR_ACCESS_DENIED) return;
    if (read == ERROR_SUCCESS && type == REG_DWORD && value == 1) return;
    const DWORD one = 1;
    RegSetValueExA(key.get(), "DisableServerFilePooling", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                   sizeof one);
}

// Windows XP spools every printer without a directory of its own into the default one;
// give the printer that directory explicitly.
void PinSpoolDirectory(const char* printerName) {
    if (printerName == nullptr) return;
    const std::optional<std::string> path = PrinterKeyPath(printerName);
    if (!path) return;
    {
        const UniqueKey printerKey = OpenLocalMachineKey(path->c_str(), KEY_READ);
        if (!printerKey) return;
        const std::optional<std::string> own =
            ReadRegistryText(printerKey.get(), "SpoolDirectory", kSpoolDirectoryBytes);
        if (own && !own->empty()) return;
    }
    std::string directory;
    {
        const UniqueKey printersKey = OpenLocalMachineKey(kPrintersKey, KEY_READ);
        if (!printersKey) return;
        directory =
            ReadRegistryText(printersKey.get(), "DefaultSpoolDirectory", kSpoolDirectoryBytes).value_or("");
    }
    const UniqueKey writable = OpenLocalMachineKey(path->c_str(), KEY_ALL_ACCESS);
    if (!writable) return;
    RegSetValueExA(writable.get(), "SpoolDirectory", 0, REG_SZ, reinterpret_cast<const BYTE*>(directory.c_str()),
                   static_cast<DWORD>(directory.size() + 1));
}

}  // namespace

void PrepareSpooler(HANDLE printer) {
    const WindowsVersion version = CurrentVersion();
    SpoolerBuffer buffer;
    try {
        buffer = FetchPrinterInfo(printer, [](DWORD) { return NativeFailure::Format(1, ""); });
    } catch (const NativeFailure&) {
        return;
    }
    PRINTER_INFO_2A* info = buffer.MutableRecord<PRINTER_INFO_2A>();

    ForceQueuedSpooling(printer, *info, version);
    if (version.AtLeast(5, 2)) {
        DisableServerFilePooling();
    } else if (version.Is(5, 1)) {
        PinSpoolDirectory(info->pPrinterName);
    }
}

}  // namespace agent
