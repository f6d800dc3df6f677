// Small registry helpers that return Win32 error codes (ERROR_SUCCESS on success).
#pragma once

#include "Handle.h"

#include <windows.h>

#include <string>

namespace win {

// Opens or creates `path` under `parent` with write access.
LONG CreateKey(HKEY parent, const std::wstring& path, UniqueKey& key);
LONG OpenKey(HKEY parent, const std::wstring& path, REGSAM access, UniqueKey& key);

// Reads a REG_SZ or REG_EXPAND_SZ value whole (unexpanded); any other type is
// ERROR_UNSUPPORTED_TYPE.
LONG ReadString(HKEY key, const wchar_t* name, std::wstring& value);

// Sets a REG_SZ value; an empty name sets the key's default value.
LONG SetString(HKEY key, const wchar_t* name, const std::wstring& value);

// Creates `path` under `parent` with `value` as its default value.
LONG CreateKeyWithDefault(HKEY parent, const std::wstring& path, const std::wstring& value);

// Deletes `path` and everything under it; a missing key counts as deleted.
LONG DeleteTree(HKEY parent, const std::wstring& path);

// Deletes `path` only when it holds no subkeys; a missing key counts as deleted.
LONG DeleteKeyIfNoSubkeys(HKEY parent, const std::wstring& path);

bool KeyExists(HKEY parent, const std::wstring& path);

}  // namespace win
