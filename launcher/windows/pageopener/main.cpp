// pageopener: opens the local VL-4 node's page in the user's default browser.
#include <windows.h>
#include <shellapi.h>

int wmain() {
    // The node serves its page on the first port of its range.
    ShellExecuteW(nullptr, L"open", L"https://127.0.0.1:7767", nullptr, nullptr, SW_SHOWNORMAL);
    return 0;
}
