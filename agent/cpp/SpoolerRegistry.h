// The spooler's registry values that the bridge reads and writes: printer keys and
// spool directories, read into fixed buffers without ever cutting a path or a value.
// Keys and values are read and written wide, as the registry holds them: an ANSI read
// would hand over a look-alike of a character that the code page lacks.
#pragma once

#include "Win32Handles.h"

#include <optional>
#include <string>

namespace agent {

constexpr const wchar_t* kPrintKey = L"SYSTEM\\CurrentControlSet\\Control\\Print";
constexpr const wchar_t* kPrintersKey = L"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
constexpr DWORD kSpoolDirectoryChars = 255;

// The key path of one printer, or nothing when it does not fit the 128-character path
// buffer (a cut path could name another printer's key).
std::optional<std::wstring> PrinterKeyPath(const std::wstring& printerName);

UniqueKey OpenLocalMachineKey(const wchar_t* path, REGSAM access);

// A string value read into a buffer of capacity characters; nothing when it is missing
// or does not fit with its terminating zero.
std::optional<std::wstring> ReadRegistryText(HKEY key, const wchar_t* name, DWORD capacity);

// The text in size bytes of UTF-16 string data, up to its first zero; nothing when no
// zero fits within capacity bytes.
std::optional<std::wstring> TerminatedText(const BYTE* data, DWORD size, DWORD capacity);

}  // namespace agent
