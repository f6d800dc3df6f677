// The stand-in spooler's whole state: printers with their job queues, open handles,
// change-notification hooks, injected failures and the log of calls, under one lock.
#pragma once

#include "StandInControl.h"

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace standin {

// Texts are kept wide, as the spooler keeps them; the A functions narrow them the way
// the spooler's own do, with best fit.
using Text = std::optional<std::wstring>;

inline Text TextOf(const wchar_t* text) {
    return text ? Text(text) : std::nullopt;
}
// ANSI text from the caller (the code page's characters convert exactly to UTF-16).
Text TextOf(const char* text);
std::wstring Widen(const char* text);
// What the spooler's A functions hand over: best fit for a character the code page lacks.
std::string BestFit(const std::wstring& text);
// UTF-8, for the call log of the W functions.
std::string Utf8(const wchar_t* text);

// Device modes are kept in their wide form.
std::vector<BYTE> DevModeBytes(const DEVMODEW* mode);
std::vector<BYTE> DevModeBytes(const DEVMODEA* mode);
std::vector<BYTE> AnsiDevModeBytes(const std::vector<BYTE>& wideMode);

struct Job {
    DWORD id = 0;
    Text machine, user, document, notifyName, datatype, printProcessor, parameters, driverName, statusText;
    DWORD status = 0, priority = 1, startTime = 0, untilTime = 0, totalPages = 0, size = 0, time = 0,
          pagesPrinted = 0;
    SYSTEMTIME submitted{};
    std::vector<BYTE> devMode;
    bool added = false;  // by AddJob, waiting for ScheduleJob
    std::wstring spoolFile;
};

struct Printer {
    Text serverName, name, shareName, portName, driverName, comment, location, sepFile, printProcessor, datatype,
        parameters;
    DWORD attributes = 0, priority = 0, defaultPriority = 0, startTime = 0, untilTime = 0, status = 0, averagePPM = 0;
    std::vector<BYTE> devMode;
    std::vector<Job> jobs;  // in queue order: Position is the index + 1
};

struct Notification {
    DWORD change = 0;
    DWORD flags = 0;
    bool nullData = false;
    std::vector<PRINTER_NOTIFY_INFO_DATA> entries;
};

struct Hook {
    std::wstring printer;
    bool broken = false;  // its handle names no object and is not to be closed
    std::deque<Notification> queue;
};

struct OpenHandle {
    bool server = false;
    std::wstring printer;
};

struct Failure {
    std::string function;
    DWORD remaining;
    DWORD error;  // 0: throw instead of failing
};

struct ShortAnswer {
    std::string function;
    DWORD calls;
    DWORD bytes;
};

class State {
public:
    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void Lock() { EnterCriticalSection(&lock_); }
    void Unlock() { LeaveCriticalSection(&lock_); }

    void Reset();
    // Logs the call; true (with the error set as last error) when it is to fail. Throws
    // when the test asked for the call to throw.
    bool Enter(const StandInCall& call, DWORD* error);
    // The bytes a short answer of this call takes, or nothing when it answers in full.
    std::optional<DWORD> TakeShortAnswer(const char* function);

    Printer* FindPrinter(const std::wstring& name);
    const OpenHandle* FindHandle(HANDLE handle) const;
    HANDLE NewHandle(const OpenHandle& open);
    bool CloseHandleValue(HANDLE handle);
    bool IsServerName(const wchar_t* name) const;
    size_t OpenHandles() const { return handles_.size(); }

    std::vector<Printer> printers;
    std::map<HANDLE, Hook> hooks;
    std::set<void*> notifyInfo;
    DWORD badNotifyInfoFrees = 0;
    DWORD closedHooks = 0;
    DWORD hookKind = StandInHookEvent;
    std::wstring serverName;
    std::map<std::string, std::pair<DWORD, std::vector<BYTE>>> serverData;
    std::vector<StandInCall> calls;
    std::vector<Failure> failures;
    std::vector<ShortAnswer> shortAnswers;
    DWORD refreshChange = 0;
    DWORD nextJobId = 1;
    std::wstring spoolDirectory;  // where AddJob's spool files go

private:
    CRITICAL_SECTION lock_;
    std::map<HANDLE, OpenHandle> handles_;
    unsigned long long handleCount_ = 0;
};

State& TheState();

class Locked {
public:
    Locked() : state_(TheState()) { state_.Lock(); }
    ~Locked() { state_.Unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    State* operator->() { return &state_; }
    State& operator*() { return state_; }

private:
    State& state_;
};

// A call record for the log, with its name and handle filled in.
StandInCall CallRecord(const char* function, HANDLE handle);
// A sizing call's short answer: too little room for what it claims, or nothing at all.
BOOL AnswerShort(DWORD bytes, BYTE* buffer, DWORD capacity, DWORD* needed, DWORD* returned = nullptr);
void CopyText(char (&to)[300], const char* from, DWORD* nullMask, DWORD bit);
void CopyText(char (&to)[300], const wchar_t* from, DWORD* nullMask, DWORD bit);

}  // namespace standin
