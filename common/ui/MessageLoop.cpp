#include "MessageLoop.h"

#include <algorithm>

namespace ui {
namespace {

thread_local MessageLoop* currentLoop = nullptr;

template <class T>
void Erase(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

MessageLoop::MessageLoop() : previous_(currentLoop) { currentLoop = this; }

MessageLoop::~MessageLoop() {
    if (currentLoop == this) currentLoop = previous_;
}

MessageLoop* MessageLoop::ForCurrentThread() { return currentLoop; }

void MessageLoop::RemoveMessageFilter(MessageFilter* filter) { Erase(filters_, filter); }
void MessageLoop::RemoveIdleHandler(IdleHandler* handler) { Erase(idleHandlers_, handler); }

bool MessageLoop::PreTranslateMessage(MSG* message) {
    // A copy: a filter may remove itself (or another one) while it runs.
    const std::vector<MessageFilter*> filters = filters_;
    for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
        if ((*it)->PreTranslateMessage(message)) return true;
    }
    return false;
}

bool MessageLoop::RunIdleHandlers() {
    const std::vector<IdleHandler*> handlers = idleHandlers_;
    bool more = false;
    for (IdleHandler* handler : handlers) more = handler->OnIdle() || more;
    return more;
}

bool MessageLoop::IsIdleMessage(const MSG& message) {
    // Messages that arrive all the time and must not restart the idle work.
    switch (message.message) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
    case WM_PAINT:
    case 0x0118:  // the system's caret blink timer
        return false;
    default:
        return true;
    }
}

int MessageLoop::Run() {
    bool idle = true;
    MSG message;
    for (;;) {
        while (idle && !PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!RunIdleHandlers()) idle = false;
        }
        // Wide: an ANSI loop would hand typed characters that the code page lacks to the
        // windows as look-alikes (or "?").
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == -1) continue;
        if (!got) break;
        if (!PreTranslateMessage(&message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (IsIdleMessage(message)) idle = true;
    }
    return static_cast<int>(message.wParam);
}

}  // namespace ui
