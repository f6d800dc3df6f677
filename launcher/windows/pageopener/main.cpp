// pageopener: opens the local VL-4 node's page in the user's default browser.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

int wmain() {
    // The shell may hand the address to a handler that is a COM object: it needs an
    // apartment on this thread.
    const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // The node serves its page on the first port of its range.
    ShellExecuteW(nullptr, L"open", L"https://127.0.0.1:7767", nullptr, nullptr, SW_SHOWNORMAL);
    if (SUCCEEDED(initialised)) CoUninitialize();
    return 0;
}
