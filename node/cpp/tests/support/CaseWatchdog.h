// Ends the test program with a report when one case runs far longer than it should: a
// hang (a call that the service manager never answers, a worker that is never left) is
// then reported with what the library last logged, well before the test runner's own
// time-out would end the program without a word.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

class CaseWatchdog {
public:
    // Watches the case that is running now.
    explicit CaseWatchdog(DWORD limitMs);
    ~CaseWatchdog();
    CaseWatchdog(const CaseWatchdog&) = delete;
    CaseWatchdog& operator=(const CaseWatchdog&) = delete;

    // Gives the case `limitMs` from its start instead.
    void Allow(DWORD limitMs) { deadline_ = started_ + limitMs; }
    // The time the case has left, less `reserveMs` kept for what it does afterwards (0
    // when less is left): a wait for something that comes when the machine lets it.
    DWORD LeftBefore(DWORD reserveMs) const;

private:
    static DWORD WINAPI Watch(LPVOID parameter);
    [[noreturn]] void Report() const;

    const ULONGLONG started_;
    std::atomic<ULONGLONG> deadline_;
    std::string name_;
    HANDLE done_;
    HANDLE thread_;
};
