/*
 * Ties Win32 windows to Window objects. CreateWindowOfClass gets a window class from
 * RegisteredClass, one for each key, and passes the object itself as the creation parameter.
 * WindowProc stores that pointer in the window's user data at WM_NCCREATE, then offers messages to
 * the object's HandleMessage and, where that declines, to DefaultProcessing. WM_NCDESTROY or the
 * destructor cuts the link, whichever comes first, and a window without an object gets the default
 * processing. CenterWindow and DebugTrace work on their own.
 */
#include "Window.h"

#include <win/Text.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace ui {
namespace {

// The class description in either character set (WNDCLASSEXA or WNDCLASSEXW).
template <class Description, class Char>
Description Describe(const WindowClass& windowClass, WNDPROC procedure, const Char* name) {
    Description description = {};
    description.cbSize = sizeof description;
    description.style = windowClass.style;
    description.lpfnWndProc = procedure;
    description.hInstance = GetModuleHandleW(nullptr);
    description.hIcon = windowClass.icon;
    description.hIconSm = windowClass.smallIcon;
    // The system's arrow (IDC_ARROW) unless the class names a cursor.
    description.hCursor = windowClass.cursor ? windowClass.cursor : LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    description.hbrBackground = windowClass.background;
    description.lpszClassName = name;
    return description;
}

// The lock covers both the search and the registration, as a second registration of the same name
// would fail. Later calls with a known key get the first atom, whatever description they bring. A
// failure is not stored, so the next call tries again.
ATOM RegisteredClass(const void* key, const WindowClass& windowClass, WNDPROC procedure) {
    static std::mutex lock;
    static std::map<const void*, ATOM> classes;
    std::lock_guard<std::mutex> guard(lock);
    const auto found = classes.find(key);
    if (found != classes.end()) return found->second;

    char name[40];
    // The key's address makes the name unique in the process. Prefix, 16 hex digits of a 64-bit
    // pointer and terminator stay well below 40.
    snprintf(name, sizeof name, "vln:%p", key);
    ATOM atom = 0;
    if (windowClass.unicode) {
        const std::wstring wideName = win::ToWide(name);
        const auto description = Describe<WNDCLASSEXW>(windowClass, procedure, wideName.c_str());
        atom = RegisterClassExW(&description);
    } else {
        const auto description = Describe<WNDCLASSEXA>(windowClass, procedure, name);
        atom = RegisterClassExA(&description);
    }
    if (atom) classes[key] = atom;
    return atom;
}

}  // namespace

Window::~Window() {
    // Taking the handle out first means that nothing reached from here on finds it in the object.
    // DestroyWindow works only on the thread that created the window, so the object must end there
    // while its window lives.
    HWND hwnd = hwnd_.exchange(nullptr);
    if (hwnd && ::IsWindow(hwnd)) {
        // The object goes first: the window's remaining messages get the default processing.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        DestroyWindow(hwnd);
    }
}

HWND Window::CreateWindowOfClass(const void* classKey, const WindowClass& windowClass, HWND parent,
                                 const RECT* rect, const char* text, DWORD style, DWORD exStyle, HMENU menuOrId) {
    const ATOM atom = RegisteredClass(classKey, windowClass, &Window::WindowProc);
    if (!atom) return nullptr;
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT, width = CW_USEDEFAULT, height = CW_USEDEFAULT;
    if (rect) {
        // The rectangle's edges become a position and a size: {10, 20, 110, 70} gives x 10, y 20,
        // width 100, height 50.
        x = rect->left;
        y = rect->top;
        width = rect->right - rect->left;
        height = rect->bottom - rect->top;
    } else if (style & WS_CHILD) {
        x = y = width = height = 0;
    }
    // The temporary wide text lives until the whole call returns, past the WM_NCCREATE and
    // WM_CREATE messages that point to it.
    if (windowClass.unicode) {
        // The creation text is the program's own (a resource string), taken exactly.
        return CreateWindowExW(exStyle, reinterpret_cast<LPCWSTR>(MAKEINTATOM(atom)),
                               text ? win::ToWide(text).c_str() : nullptr, style, x, y, width, height, parent,
                               menuOrId, GetModuleHandleW(nullptr), this);
    }
    return CreateWindowExA(exStyle, MAKEINTATOM(atom), text, style, x, y, width, height, parent, menuOrId,
                           GetModuleHandleA(nullptr), this);
}

// The window's own character set decides, since WindowProc serves both kinds of class and the
// wrong variant would misread text in messages such as WM_SETTEXT.
LRESULT Window::DefaultWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return IsWindowUnicode(hwnd) ? DefWindowProcW(hwnd, message, wParam, lParam)
                                 : DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK Window::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        // Where both CREATESTRUCTA and CREATESTRUCTW keep it.
        auto* created = reinterpret_cast<CREATESTRUCTA*>(lParam);
        auto* self = static_cast<Window*>(created->lpCreateParams);
        // Set here because CreateWindowEx has not returned yet, and handlers that run during
        // creation already need the handle.
        self->hwnd_ = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when no object is
    // attached yet.
    if (!self) return DefaultWindowProcedure(hwnd, message, wParam, lParam);

    LRESULT result = 0;
    if (!self->HandleMessage(message, wParam, lParam, result)) result = self->DefaultProcessing(message, wParam, lParam);
    // The last message a window gets. The link and the handle are cleared before OnFinalMessage,
    // and nothing touches the object after it; the result is already in a local.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        self->OnFinalMessage();
    }
    return result;
}

void CenterWindow(HWND window, HWND center) {
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    // Without a given center, a child is centered on its parent and another window on its owner. A
    // hidden or minimized center is dropped, which leaves the monitor's work area.
    if (!center) center = (style & WS_CHILD) ? GetParent(window) : GetWindow(window, GW_OWNER);
    if (center && (!IsWindowVisible(center) || IsIconic(center))) center = nullptr;

    RECT self;
    GetWindowRect(window, &self);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoA(MonitorFromWindow(center ? center : window, MONITOR_DEFAULTTONEAREST), &monitor);
    RECT area = monitor.rcWork;
    RECT around = area;
    if (center) GetWindowRect(center, &around);
    if (style & WS_CHILD) {
        // A child is placed in its parent's client coordinates.
        HWND parent = GetParent(window);
        GetClientRect(parent, &area);
        around = area;
        if (center && center != parent) {
            GetWindowRect(center, &around);
            // The two corners of the rectangle are converted as two points, from screen to parent
            // coordinates.
            MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&around), 2);
        }
    }

    const LONG width = self.right - self.left;
    const LONG height = self.bottom - self.top;
    // With around from 100 to 500 and a width of 200, x is 300 - 100 = 200.
    LONG x = (around.left + around.right) / 2 - width / 2;
    LONG y = (around.top + around.bottom) / 2 - height / 2;
    // The left and top edges are checked last, so they win when the window is larger than the
    // area: width 1000 in 0 to 800 gives -200, then 0.
    if (x + width > area.right) x = area.right - width;
    if (x < area.left) x = area.left;
    if (y + height > area.bottom) y = area.bottom - height;
    if (y < area.top) y = area.top;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void DebugTrace(const char* text) {
    if (IsDebuggerPresent()) OutputDebugStringA(text);
}

}  // namespace ui
