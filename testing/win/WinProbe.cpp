// A Windows-side probe for tests driven from Linux: finds windows of other processes,
// reports their state and sends them messages, one action per run.
//
//   winprobe find <title> [wait-ms]             hwnd of a top-level window with that title
//   winprobe findclass <class> [wait-ms]        hwnd of a top-level window of that class
//   winprobe state <hwnd>                       visible, iconic, foreground, rectangle, pid
//   winprobe text <hwnd>                        the window's text
//   winprobe statustext <hwnd>                  text of the window's status bar (its first pane)
//   winprobe children <hwnd>                    class names of the child windows, one a line
//   winprobe post <hwnd> <msg> <wparam> <lparam>
//   winprobe command <hwnd> <id>                posts WM_COMMAND id
//   winprobe tray <hwnd> <icon-id> <mouse-msg>  posts the tray icon callback message
//   winprobe trayicon <hwnd> <icon-id>          whether the shell holds that icon (present=1)
//   winprobe controls <hwnd>                    a dialog's controls: id, class, enabled, checked, text
//   winprobe settext <hwnd> <id> <text>         sets a dialog control's text
//   winprobe wtext <hwnd> <id>                  a dialog control's text, whole: UTF-8 in hex digits
//   winprobe wsettext <hwnd> <id> <hex>         sets it from UTF-8 in hex digits, through the wide call
//   winprobe wtype <hwnd> <id> <hex>            puts the text in at the caret as typing or pasting does
//                                               (EM_REPLACESEL: an edit box's limit applies)
//   winprobe press <hwnd> <id>                  a dialog button's click (WM_COMMAND BN_CLICKED)
//   winprobe click <hwnd> <id>                  a click on a dialog control itself (BM_CLICK: check boxes toggle)
//   winprobe visible <hwnd> <id>                whether a dialog control is shown (visible=1)
//   winprobe wait-gone <hwnd> <wait-ms>         exit 0 once the window is gone
//   winprobe decoy <title> <seconds>            shows and activates a window of its own
//
// Numbers are decimal; a missing window or a failed wait ends with exit code 1.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include "../cpp/TrayIcon.h"

#include <win/Text.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HWND ParseWindow(const char* text) { return reinterpret_cast<HWND>(static_cast<LONG_PTR>(_strtoi64(text, nullptr, 10))); }
long long AsNumber(HWND window) { return static_cast<long long>(reinterpret_cast<LONG_PTR>(window)); }

std::string WindowText(HWND window) {
    char text[2048] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &copied);
    return text;
}

std::string ClassName(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

int Find(const char* className, const char* title, DWORD waitMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND window = FindWindowA(className, title)) {
            printf("%lld\n", AsNumber(window));
            return 0;
        }
        if (GetTickCount() - start >= waitMs) return 1;
        Sleep(50);
    }
}

int State(HWND window) {
    if (!IsWindow(window)) return 1;
    RECT rect;
    GetWindowRect(window, &rect);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    printf("visible=%d iconic=%d foreground=%d x=%ld y=%ld width=%ld height=%ld pid=%lu\n",
           IsWindowVisible(window) ? 1 : 0, IsIconic(window) ? 1 : 0, GetForegroundWindow() == window ? 1 : 0,
           rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, process);
    return 0;
}

BOOL CALLBACK PrintChild(HWND child, LPARAM) {
    printf("%s\n", ClassName(child).c_str());
    return TRUE;
}

struct StatusSearch {
    HWND found = nullptr;
};

BOOL CALLBACK FindStatusBar(HWND child, LPARAM parameter) {
    if (lstrcmpiA(ClassName(child).c_str(), STATUSCLASSNAMEA) != 0) return TRUE;
    reinterpret_cast<StatusSearch*>(parameter)->found = child;
    return FALSE;
}

BOOL CALLBACK PrintControl(HWND child, LPARAM) {
    const std::string cls = ClassName(child);
    int checked = -1;
    if (lstrcmpiA(cls.c_str(), "Button") == 0) {
        DWORD_PTR state = 0;
        SendMessageTimeoutA(child, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state);
        checked = static_cast<int>(state);
    }
    printf("%d\t%s\t%d\t%d\t%s\n", GetDlgCtrlID(child), cls.c_str(), IsWindowEnabled(child) ? 1 : 0, checked,
           WindowText(child).c_str());
    return TRUE;
}

int TrayIcon(HWND window, UINT id) {
    printf("present=%d\n", testing_support::TrayIconPresent(window, id) ? 1 : 0);
    return 0;
}

int WaitGone(HWND window, DWORD waitMs) {
    const DWORD start = GetTickCount();
    while (IsWindow(window)) {
        if (GetTickCount() - start >= waitMs) return 1;
        Sleep(50);
    }
    return 0;
}

int Decoy(const char* title, DWORD seconds) {
    HWND window = CreateWindowExA(0, "STATIC", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 320, 200, nullptr,
                                  nullptr, nullptr, nullptr);
    if (!window) return 1;
    SetForegroundWindow(window);
    printf("%lld\n", AsNumber(window));
    fflush(stdout);
    const DWORD start = GetTickCount();
    MSG message;
    while (GetTickCount() - start < seconds * 1000) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        Sleep(20);
    }
    DestroyWindow(window);
    return 0;
}

// UTF-16 to UTF-8 in hex digits and back: text beyond any code page crosses the command
// line and the output pipe unchanged.
std::string HexUtf8(const std::wstring& text) {
    std::string hex;
    char pair[3];
    for (unsigned char c : win::ToMultiByte(text, CP_UTF8)) {
        snprintf(pair, sizeof pair, "%02x", c);
        hex += pair;
    }
    return hex;
}

std::wstring FromHexUtf8(const char* hex) {
    std::string utf8;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        const char pair[3] = {hex[i], hex[i + 1], 0};
        utf8 += static_cast<char>(strtoul(pair, nullptr, 16));
    }
    return win::ToWide(utf8, CP_UTF8);
}

std::wstring WideWindowText(HWND window) {
    wchar_t text[2048] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &copied);
    return text;
}

// Sends a dialog control a message that carries a text (given as UTF-8 in hex digits)
// through the wide call; answers the exit code.
int SendWideText(HWND dialog, const char* id, const char* hex, UINT message, WPARAM wParam) {
    HWND control = GetDlgItem(dialog, atoi(id));
    const std::wstring text = FromHexUtf8(hex);
    DWORD_PTR done = 0;
    return control && SendMessageTimeoutW(control, message, wParam, reinterpret_cast<LPARAM>(text.c_str()),
                                          SMTO_ABORTIFHUNG, 5000, &done)
               ? 0
               : 1;
}

int Usage() {
    fprintf(stderr, "winprobe: unknown or incomplete action (see the source for the list)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string action = argv[1];
    const DWORD waitMs = argc > 3 ? strtoul(argv[3], nullptr, 10) : 0;
    if (action == "find") return Find(nullptr, argv[2], waitMs);
    if (action == "findclass") return Find(argv[2], nullptr, waitMs);
    if (action == "decoy") return argc > 3 ? Decoy(argv[2], strtoul(argv[3], nullptr, 10)) : Usage();

    HWND window = ParseWindow(argv[2]);
    if (action == "wait-gone") return WaitGone(window, argc > 3 ? strtoul(argv[3], nullptr, 10) : 0);
    if (action == "trayicon") return argc > 3 ? TrayIcon(window, strtoul(argv[3], nullptr, 10)) : Usage();
    if (!IsWindow(window)) {
        fprintf(stderr, "winprobe: no window %s\n", argv[2]);
        return 1;
    }
    if (action == "state") return State(window);
    if (action == "text") {
        printf("%s\n", WindowText(window).c_str());
        return 0;
    }
    if (action == "statustext") {
        StatusSearch search;
        EnumChildWindows(window, FindStatusBar, reinterpret_cast<LPARAM>(&search));
        if (!search.found) return 1;
        printf("%s\n", WindowText(search.found).c_str());
        return 0;
    }
    if (action == "children") {
        EnumChildWindows(window, PrintChild, 0);
        return 0;
    }
    if (action == "controls") {
        EnumChildWindows(window, PrintControl, 0);
        return 0;
    }
    if (action == "post" && argc > 5) {
        return PostMessageA(window, strtoul(argv[3], nullptr, 10), strtoull(argv[4], nullptr, 10),
                            strtoll(argv[5], nullptr, 10))
                   ? 0
                   : 1;
    }
    if (action == "command" && argc > 3) {
        return PostMessageA(window, WM_COMMAND, strtoul(argv[3], nullptr, 10), 0) ? 0 : 1;
    }
    if (action == "tray" && argc > 4) {
        const UINT callback = RegisterWindowMessageA("WM_TRAYICON");
        return PostMessageA(window, callback, strtoul(argv[3], nullptr, 10), strtol(argv[4], nullptr, 10)) ? 0 : 1;
    }
    if (action == "settext" && argc > 4) {
        HWND control = GetDlgItem(window, atoi(argv[3]));
        DWORD_PTR done = 0;
        return control && SendMessageTimeoutA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[4]),
                                              SMTO_ABORTIFHUNG, 5000, &done)
                   ? 0
                   : 1;
    }
    if (action == "wtext" && argc > 3) {
        HWND control = GetDlgItem(window, atoi(argv[3]));
        if (!control) return 1;
        printf("%s\n", HexUtf8(WideWindowText(control)).c_str());
        return 0;
    }
    if (action == "wsettext" && argc > 4) return SendWideText(window, argv[3], argv[4], WM_SETTEXT, 0);
    if (action == "wtype" && argc > 4) return SendWideText(window, argv[3], argv[4], EM_REPLACESEL, TRUE);
    if (action == "visible" && argc > 3) {
        HWND control = GetDlgItem(window, atoi(argv[3]));
        if (!control) return 1;
        printf("visible=%d\n", IsWindowVisible(control) ? 1 : 0);
        return 0;
    }
    if (action == "click" && argc > 3) {
        HWND control = GetDlgItem(window, atoi(argv[3]));
        return control && PostMessageA(control, BM_CLICK, 0, 0) ? 0 : 1;
    }
    if (action == "press" && argc > 3) {
        const int id = atoi(argv[3]);
        return PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                            reinterpret_cast<LPARAM>(GetDlgItem(window, id)))
                   ? 0
                   : 1;
    }
    return Usage();
}
