// The UI thread's message loop: registered message filters see each message before it
// is translated and dispatched, and idle handlers run when the queue runs empty.
#pragma once

#include <windows.h>

#include <vector>

namespace ui {

class MessageFilter {
public:
    // True when the message was consumed and must not be dispatched.
    virtual bool PreTranslateMessage(MSG* message) = 0;

protected:
    ~MessageFilter() = default;
};

class IdleHandler {
public:
    // True asks for another idle call before the next message arrives.
    virtual bool OnIdle() = 0;

protected:
    ~IdleHandler() = default;
};

class MessageLoop {
public:
    // Registers itself as the calling thread's loop for its life.
    MessageLoop();
    ~MessageLoop();
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    // The loop registered for the calling thread, or null.
    static MessageLoop* ForCurrentThread();

    void AddMessageFilter(MessageFilter* filter) { filters_.push_back(filter); }
    void RemoveMessageFilter(MessageFilter* filter);
    void AddIdleHandler(IdleHandler* handler) { idleHandlers_.push_back(handler); }
    void RemoveIdleHandler(IdleHandler* handler);

    // Runs until WM_QUIT; answers its wParam.
    int Run();

    // The filters in registration order, last first; for loops of other kinds (a
    // dialog's) that want the same pre-translation.
    bool PreTranslateMessage(MSG* message);

private:
    bool RunIdleHandlers();
    static bool IsIdleMessage(const MSG& message);

    std::vector<MessageFilter*> filters_;
    std::vector<IdleHandler*> idleHandlers_;
    MessageLoop* previous_;
};

}  // namespace ui
