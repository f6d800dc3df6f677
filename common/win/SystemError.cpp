/*
 * Fetches system message texts, finds module and system paths, and loads system DLLs as data.
 * Failures come back as an empty string or an empty module, without the error code.
 */
#include "SystemError.h"

namespace win {

std::wstring MessageText(DWORD code, HMODULE source) {
    // No arguments are passed, so inserts such as %1 must stay as text. The system allocates the
    // buffer with LocalAlloc, which is why UniqueLocalMemory owns it.
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                        (source ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
    UniqueLocalMemory<wchar_t> buffer;
    const DWORD length = FormatMessageW(flags, source, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                        reinterpret_cast<wchar_t*>(buffer.Put()), 0, nullptr);
    if (length == 0 || !buffer) return {};
    return std::wstring(buffer.Get(), length);
}

std::wstring SystemFolder() {
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    // For a buffer that is too small, the call answers the size it needs.
    if (length == 0 || length >= MAX_PATH) return {};
    return std::wstring(path, length);
}

UniqueModule LoadSystemResourceModule(const wchar_t* fileName) {
    const std::wstring folder = SystemFolder();
    if (folder.empty()) return UniqueModule();
    const std::wstring path = folder + L"\\" + fileName;
    return UniqueModule(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
}

std::wstring ModuleFilePath(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A length equal to the buffer size means the path was cut, so the buffer doubles: 260,
        // 520, 1040.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring FolderOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace win
