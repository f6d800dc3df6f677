// Texts of Win32 error codes and HRESULTs from the system's message tables.
#pragma once

#include "Handle.h"

#include <windows.h>

#include <string>

namespace win {

// The message table text for `code` (neutral language), as the system words it (usually
// ending in CR LF), or an empty string when there is none. With `source` the text comes
// from that module's message table instead of the system's.
std::wstring MessageText(DWORD code, HMODULE source = nullptr);

// The system folder's copy of a DLL, mapped for its resources only (message tables,
// strings), never from the search path, so no planted DLL of that name is ever used.
UniqueModule LoadSystemResourceModule(const wchar_t* fileName);

// The full path of the system folder, without a trailing backslash.
std::wstring SystemFolder();

// The full path of a loaded module's file.
std::wstring ModuleFilePath(HMODULE module);

// The folder part of a path, without the trailing backslash.
std::wstring FolderOf(const std::wstring& path);

}  // namespace win
