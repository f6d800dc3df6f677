// Whether the notification area holds a window's icon: a modification that changes
// nothing succeeds only for an icon the shell knows.
#pragma once

#include <windows.h>
#include <shellapi.h>

namespace testing_support {

inline bool TrayIconPresent(HWND window, UINT id) {
    NOTIFYICONDATAA data = {};
    data.cbSize = NOTIFYICONDATAA_V2_SIZE;
    data.hWnd = window;
    data.uID = id;
    data.uFlags = 0;
    return Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
}

}  // namespace testing_support
