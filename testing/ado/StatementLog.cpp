/*
 * Appends one statement record per call, opening the file anew each time and giving up quietly on
 * failure.
 */
#include "StatementLog.h"

#include <win/Handle.h>
#include <win/Text.h>

#include <windows.h>

namespace testado {

void LogStatement(int connection, const std::wstring& statement) {
    char path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("VLN_ADO_LOG", path, sizeof path);
    // For a value too long for the buffer, the call returns the size needed, not a usable path.
    if (length == 0 || length >= sizeof path) return;
    // Append-only access puts each write at the file's current end.
    const win::UniqueHandle file(CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    const std::string line = std::to_string(connection) + "\t" + win::ToMultiByte(statement, CP_UTF8) + "\n";
    DWORD written = 0;
    WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace testado
