/*
 * Changes a printer's attributes and the spooler's registry values ahead of monitoring.
 * PrepareSpooler reads the Windows version and the printer's level-2 record, sets the attributes
 * from them, then picks at most one registry step by version. The steps return nothing, so a key
 * that cannot be opened just ends its step. The record and its strings lie in the local buffer,
 * which has to live until the last step is done.
 */
#include "PrepareSpooler.h"

#include "SpoolerBuffer.h"
#include "SpoolerRegistry.h"

#include <winspool.h>

namespace agent {

namespace {

struct WindowsVersion {
    DWORD major;
    DWORD minor;
    // The minor number counts only when the major ones are equal: 6.1 is at least 5.2, although 1
    // is less than 2.
    bool AtLeast(DWORD wantMajor, DWORD wantMinor) const {
        return major > wantMajor || (major == wantMajor && minor >= wantMinor);
    }
    bool Is(DWORD wantMajor, DWORD wantMinor) const { return major == wantMajor && minor == wantMinor; }
};

WindowsVersion CurrentVersion() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    // Version 0.0 fails both AtLeast and Is, so no registry step runs, while the attributes are
    // treated as on a system before 6.1.
    if (!GetVersionExA(&info)) return {0, 0};
    return {info.dwMajorVersion, info.dwMinorVersion};
}

// The record goes back as the spooler gave it, wide: written through SetPrinterA, the
// look-alikes of an ANSI read would rename the printer and rewrite its texts.
void ForceQueuedSpooling(HANDLE printer, PRINTER_INFO_2W& info, const WindowsVersion& version) {
    const DWORD before = info.Attributes;
    if (!version.AtLeast(6, 1)) info.Attributes |= PRINTER_ATTRIBUTE_RAW_ONLY;
    info.Attributes &= ~PRINTER_ATTRIBUTE_DIRECT;
    info.Attributes |= PRINTER_ATTRIBUTE_QUEUED;
    // Written back only on a real change: a printer that is already queued, not direct and, before
    // 6.1, RAW only is left alone.
    if (info.Attributes != before) SetPrinterW(printer, 2, reinterpret_cast<BYTE*>(&info), 0);
}

void DisableServerFilePooling() {
    const UniqueKey key = OpenLocalMachineKey(kPrintKey, KEY_ALL_ACCESS);
    if (!key) return;
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    const LONG read =
        RegQueryValueExW(key.get(), L"DisableServerFilePooling", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    // Other read errors, such as a missing value, go on to the write below, as does a value of
    // another type or number.
    if (read == ERROR_ACCESS_DENIED) return;
    if (read == ERROR_SUCCESS && type == REG_DWORD && value == 1) return;
    const DWORD one = 1;
    RegSetValueExW(key.get(), L"DisableServerFilePooling", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                   sizeof one);
}

// Windows XP spools every printer without a directory of its own into the default one;
// give the printer that directory explicitly.
void PinSpoolDirectory(const wchar_t* printerName) {
    if (printerName == nullptr) return;
    const std::optional<std::wstring> path = PrinterKeyPath(printerName);
    if (!path) return;
    {
        // Opened for reading first, so a printer that already has a directory is left without
        // asking for write access.
        const UniqueKey printerKey = OpenLocalMachineKey(path->c_str(), KEY_READ);
        if (!printerKey) return;
        const std::optional<std::wstring> own =
            ReadRegistryText(printerKey.get(), L"SpoolDirectory", kSpoolDirectoryChars);
        if (own && !own->empty()) return;
    }
    std::wstring directory;
    {
        const UniqueKey printersKey = OpenLocalMachineKey(kPrintersKey, KEY_READ);
        if (!printersKey) return;
        directory =
            ReadRegistryText(printersKey.get(), L"DefaultSpoolDirectory", kSpoolDirectoryChars).value_or(std::wstring());
    }
    const UniqueKey writable = OpenLocalMachineKey(path->c_str(), KEY_ALL_ACCESS);
    if (!writable) return;
    // The size is in bytes and includes the closing NUL: a path of 20 characters gives 42.
    RegSetValueExW(writable.get(), L"SpoolDirectory", 0, REG_SZ, reinterpret_cast<const BYTE*>(directory.c_str()),
                   static_cast<DWORD>((directory.size() + 1) * sizeof(wchar_t)));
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
    PRINTER_INFO_2W* info = buffer.MutableRecord<PRINTER_INFO_2W>();

    ForceQueuedSpooling(printer, *info, version);
    // Version 5.2 and later take the pooling step, 5.1 alone takes the directory step, and 5.0
    // takes neither.
    if (version.AtLeast(5, 2)) {
        DisableServerFilePooling();
    } else if (version.Is(5, 1)) {
        PinSpoolDirectory(info->pPrinterName);
    }
}

}  // namespace agent
