// The spooler's registry values that the bridge reads and writes: printer keys and
// spool directories, read into fixed buffers without ever cutting a path or a value.
#pragma once

#include "Win32Handles.h"

#include <optional>
#include <string>

namespace agent {

constexpr const char* kPrintKey = "SYSTEM\\CurrentControlSet\\Control\\Print";
constexpr const char* kPrintersKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
constexpr DWORD kSpoolDirectoryBytes = 255;

// The key path of one printer, or nothing when it does not fit the 128-character path
// buffer (a cut path could name another printer's key).
std::optional<std::string> PrinterKeyPath(const std::string& printerName);

UniqueKey OpenLocalMachineKey(const char* path, REGSAM access);

// A string value read into a buffer of capacity bytes; nothing when it is missing or
// does not fit with its terminating zero.
std::optional<std::string> ReadRegistryText(HKEY key, const char* name, DWORD capacity);

// The text in size bytes of string data, up to its first zero; nothing when no zero
// fits within capacity bytes.
std::optional<std::string> TerminatedText(const BYTE* data, DWORD size, DWORD capacity);

}  // namespace agent
