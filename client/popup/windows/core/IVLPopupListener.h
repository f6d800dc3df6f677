// How the web client's core reaches its main window. OnNewJobs runs on the poll
// thread: an implementation only hands the event over to its own thread.
#pragma once

class IVLPopupListener {
public:
    virtual bool IsExiting() = 0;
    virtual void OnNewJobs() = 0;
    virtual void OnPageChanged() = 0;
    virtual void OnQuit() = 0;

protected:
    ~IVLPopupListener() = default;
};
