// A test-only shell32.dll with the one call pageopener makes: ShellExecuteW appends what
// it was asked, and the COM apartment of the calling thread, to the file named by
// VLN_SHELL_LOG, one line a call:
//   apartment=<sta|mta|none> verb=<verb> file=<file> parameters=<...|null> folder=<...|null> show=<n>
// and answers as a successful shell does (a value above 32).
#include <windows.h>
#include <objbase.h>

#include <string>

namespace {

std::wstring Apartment() {
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    const HRESULT hr = CoGetApartmentType(&type, &qualifier);
    if (hr == CO_E_NOTINITIALIZED) return L"none";
    if (FAILED(hr)) return L"unknown";
    return type == APTTYPE_STA || type == APTTYPE_MAINSTA ? L"sta" : L"mta";
}

std::wstring OrNull(LPCWSTR text) { return text ? text : L"null"; }

}  // namespace

extern "C" HINSTANCE WINAPI ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                          LPCWSTR folder, INT show) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"VLN_SHELL_LOG", path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        const std::wstring line = L"apartment=" + Apartment() + L" verb=" + OrNull(verb) + L" file=" + OrNull(file) +
                                  L" parameters=" + OrNull(parameters) + L" folder=" + OrNull(folder) +
                                  L" show=" + std::to_wstring(show) + L" owner=" + (owner ? L"some" : L"null") +
                                  L"\r\n";
        HANDLE log = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
        if (log != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(log, line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t)), &written, nullptr);
            CloseHandle(log);
        }
    }
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
}
