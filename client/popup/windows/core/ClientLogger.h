// The web client's log: one file in the user's profile folder, emptied at every
// start, one time-stamped line per event. Debug lines are written only when
// VLWEBCLIENT_DEBUG is exactly "1".
#pragma once

#include <windows.h>

#include <mutex>

// Forms "%04d-%02d-%02d %2d:%02d:%02d " (hour padded with a blank) into a buffer of
// at least kLogStampSize characters.
constexpr size_t kLogStampSize = 24;
void FormatLogStamp(const SYSTEMTIME& time, char* stamp);

class ClientLogger {
public:
    explicit ClientLogger(const char* fileName);
    virtual ~ClientLogger();

    ClientLogger(const ClientLogger&) = delete;
    ClientLogger& operator=(const ClientLogger&) = delete;

    void OpenLogFile(const char* fileName);
    void WriteLine(const char* text);
    void WriteErrorLine(const char* text);
    void WriteDebugLine(const char* text);
    // `format` holds one integer conversion.
    void WriteFormattedLine(const char* format, int value);

    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }
    bool IsDebug() const { return debug_; }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    bool debug_ = false;
    std::mutex writeLock_;  // the UI and poll threads share one logger
};
