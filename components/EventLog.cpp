/*
 * Implements the scriptable event-log object: it opens an event source for writing or a log for
 * reading, writes events and counts or clears a log. The public methods check the out pointer,
 * preset the failing answer and run their work inside Trapped. One handle and a flag for its kind
 * are the state that the methods share, and system calls on that handle go through the table from
 * CurrentEventLogCalls. Writing opens a source by itself when none is open, while closing,
 * clearing and counting need an earlier open. A written event can carry the caller's SID, raw
 * bytes and a text report on the process.
 */
#include "EventLog.h"

#include "ByteText.h"
#include "CallerToken.h"
#include "EventLogCalls.h"
#include "Platform.h"

#include <com/Bstr.h>
#include <com/ReportError.h>
#include <win/Handle.h>
#include <win/SystemLibrary.h>
#include <win/Text.h>

#include <psapi.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace kestrine {
namespace {

// Must run straight after the failed call, before anything else can change the thread's last
// error. The code's low 16 bits go under 0x80070000: 5 becomes 0x80070005. Even a last error of 0
// gives a failing result.
HRESULT LastErrorResult() { return static_cast<HRESULT>(0x80070000 | (GetLastError() & 0xFFFF)); }

struct Clock {
    DWORD hour, minute, second, millisecond;
};

// Splits a duration in 100-nanosecond units, 10000 to the millisecond. Hours wrap at 24: 90061001
// ms, a day and 1:01:01.001, comes out as 1, 1, 1 and 1.
Clock ClockOf(ULONGLONG hundredNanoseconds) {
    const ULONGLONG ms = hundredNanoseconds / 10000;
    return {static_cast<DWORD>(ms / 3600000 % 24), static_cast<DWORD>(ms / 60000 % 60),
            static_cast<DWORD>(ms / 1000 % 60), static_cast<DWORD>(ms % 1000)};
}

ULONGLONG Ticks(const FILETIME& time) { return (ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// Whole seconds of a time, one more when its milliseconds exceed 500.
ULONGLONG RoundedSeconds(ULONGLONG ticks) {
    const ULONGLONG ms = ticks / 10000;
    // Exactly half a second rounds down: 1500 ms gives 1 and 1501 ms gives 2.
    return ms / 1000 + (ms % 1000 > 500 ? 1 : 0);
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char buffer[1024];
    const int length = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf answers the length the full text would have had, so a longer text is cut to the
    // 1023 characters that fit before the terminator. A formatting error gives an empty string.
    return length < 0 ? std::string() : std::string(buffer, std::min<size_t>(length, sizeof buffer - 1));
}

using MemoryInfoFunction = BOOL(WINAPI*)(HANDLE, PPROCESS_MEMORY_COUNTERS, DWORD);

win::SystemLibrary& Psapi() {
    static win::SystemLibrary library(L"psapi.dll");
    return library;
}

// CallerSid ignores the HRESULT: what counts here is the error info left on the thread.
HRESULT ReportSidError(const wchar_t* text) {
    return ReportErrorInfo(CLSID_EventLog, text, IID_IEventLog, com::kInvalidHandleResult);
}

// The calling thread's user (or the process's when the thread has no token of its own);
// empty when it cannot be read, after setting the error info that says why.
std::vector<BYTE> CallerSid() {
    win::UniqueHandle token;
    if (!OpenCallerToken(token)) {
        ReportSidError(L"Could not get security token!");
        return {};
    }
    std::vector<BYTE> buffer;
    if (!ReadTokenInformation(token.Get(), TokenUser, buffer)) {
        ReportSidError(L"Could not get user information!");
        return {};
    }
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    if (!IsValidSid(sid)) return {};
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    // The SID lies inside the token buffer, which dies with this function, so its bytes are copied
    // out.
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}


}  // namespace

WORD EventTypeOf(LONG type) {
    switch (type) {
        case etError: return EVENTLOG_ERROR_TYPE;
        case etWarning: return EVENTLOG_WARNING_TYPE;
        case etAuditSuccess: return EVENTLOG_AUDIT_SUCCESS;
        // Scripts pass 10; the system's audit-failure type is 0x10.
        case etAuditFailure: return EVENTLOG_AUDIT_FAILURE;
        // Any value not listed above, 0 included, is logged as information.
        default: return EVENTLOG_INFORMATION_TYPE;
    }
}

// Builds the text from top to bottom, one label and value to a line. The figures are a snapshot
// taken during the call, so "Stop Time" is the moment of the report and not the end of the
// process.
std::string ProcessReport() {
    std::string report = "\r\n\r\nPROCESS INFORMATION\r\n";
    report += "Process - ";
    // Data through the code page: a character it lacks becomes "?", never a look-alike.
    report += ToAnsiBytes(GetCommandLineW());
    report += "\r\n";
    report += Format("%s\t\t%lu", "Process ID", GetCurrentProcessId()) + "\r\n";
    report += Format("%s\t\t\t%lu", "Thread ID", GetCurrentThreadId()) + "\r\n";

    // GetProcessTimes requires the exit-time argument, but its content is undefined while the
    // process runs, so it is never read.
    FILETIME created = {}, exited, kernel = {}, user = {};
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    // Start and stop are both turned into local time, so that the printed clock times and the
    // elapsed seconds rest on the same base.
    FILETIME localCreated = {};
    FileTimeToLocalFileTime(&created, &localCreated);
    SYSTEMTIME start = {};
    FileTimeToSystemTime(&localCreated, &start);
    FILETIME nowUtc;
    GetSystemTimeAsFileTime(&nowUtc);
    FILETIME nowLocal;
    FileTimeToLocalFileTime(&nowUtc, &nowLocal);
    SYSTEMTIME stop = {};
    FileTimeToSystemTime(&nowLocal, &stop);

    report += Format("%s\t\t\t%02lu:%02lu:%02lu.%03lu (%lu/%lu/%lu)", "Start Time", DWORD(start.wHour),
                     DWORD(start.wMinute), DWORD(start.wSecond), DWORD(start.wMilliseconds), DWORD(start.wMonth),
                     DWORD(start.wDay), DWORD(start.wYear)) +
              "\r\n";
    report += Format("%s\t\t\t%02lu:%02lu:%02lu.%03lu", "Stop Time", DWORD(stop.wHour), DWORD(stop.wMinute),
                     DWORD(stop.wSecond), DWORD(stop.wMilliseconds)) +
              "\r\n";
    // Kernel and user times are durations and not dates, so they go through ClockOf instead of a
    // SYSTEMTIME.
    const Clock k = ClockOf(Ticks(kernel));
    report += Format("%s\t\t%02lu:%02lu:%02lu.%03lu", "Kernel Time", k.hour, k.minute, k.second, k.millisecond) + "\r\n";
    const Clock u = ClockOf(Ticks(user));
    report += Format("%s\t\t\t%02lu:%02lu:%02lu.%03lu", "User Time", u.hour, u.minute, u.second, u.millisecond) + "\r\n";

    // Counted on the full dates, so that a process started before midnight still
    // gets its true age.
    const ULONGLONG startSeconds = RoundedSeconds(Ticks(localCreated));
    const ULONGLONG stopSeconds = RoundedSeconds(Ticks(nowLocal));
    // The seconds are unsigned: without the comparison, a clock set back since the start would
    // wrap to a huge number. A start at 10.6 s and a stop at 12.4 s round to 11 and 12, which
    // gives 1.
    const ULONGLONG elapsed = stopSeconds > startSeconds ? stopSeconds - startSeconds : 0;
    report += Format("%s\t\t%08llu", "Elapsed Time (secs)", elapsed) + "\r\n";

    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    // When the function cannot be found, the counters stay zero and the report still has all its
    // lines.
    if (auto query = Psapi().Find<MemoryInfoFunction>("GetProcessMemoryInfo"))
        query(GetCurrentProcess(), &memory, sizeof memory);
    // Within the first second the rate is the count itself.
    const ULONGLONG faults = memory.PageFaultCount;
    const ULONGLONG rate = elapsed ? faults / elapsed : faults;
    using U = unsigned long long;
    // The casts matter: SIZE_T has 32 bits in a 32-bit process, while %llu takes 64 bits from the
    // argument list.
    report += Format(
        "%s\t\t%08llu\r\n%s\t%08llu\r\n%s\t\t%08llu\r\n%s\t%08llu\r\n%s\t\t%08llu\r\n%s\t%08llu\r\n%s\t%08llu\r\n"
        "%s\t%08llu\r\n%s\t\t%08llu\r\n%s\t%08llu\r\n",
        "Page Fault Count", faults, "Page Faults Per Second", rate, "Working Set Bytes", U(memory.WorkingSetSize),
        "Working Set Bytes Peak", U(memory.PeakWorkingSetSize), "Pool Paged Bytes", U(memory.QuotaPagedPoolUsage),
        "Pool Paged Bytes Peak", U(memory.QuotaPeakPagedPoolUsage), "Pool Nonpaged Bytes",
        U(memory.QuotaNonPagedPoolUsage), "Pool Nonpaged Bytes Peak", U(memory.QuotaPeakNonPagedPoolUsage),
        "Page File Bytes", U(memory.PagefileUsage), "Page File Bytes Peak", U(memory.PeakPagefileUsage));
    report += "\r\n";
    return report;
}

HRESULT EventLog::FinalConstruct() {
    if (!IsWindowsNt()) return Error(kRequiresNt, E_FAIL);
    return AggregateFreeThreadedMarshaler();
}

EventLog::~EventLog() {
    // Releases what no successful Close or Clear has released before.
    if (handle_) CloseHandleOfItsKind();
}

HRESULT EventLog::NoSourceOpen() const {
    return Error(L"No event source is currently open.", com::kInvalidHandleResult);
}

// Changes `name` only on success; a refusal sets error info that names the argument through
// `what`.
HRESULT EventLog::NameOf(BSTR given, const wchar_t* what, std::string& name) const {
    std::optional<std::string> converted = ToAnsiName(com::View(given));
    if (!converted) return Error((NameRefusal(what, com::View(given)) + L".").c_str(), E_INVALIDARG);
    name = std::move(*converted);
    return S_OK;
}

// A handle from registerSource must go back through deregisterSource and one from openLog through
// closeLog; readOnly_ tells which it is. handle_ is left as it was, so the caller has to reset or
// replace it.
BOOL EventLog::CloseHandleOfItsKind() {
    const EventLogCalls& calls = CurrentEventLogCalls();
    return readOnly_ ? calls.closeLog(handle_) : calls.deregisterSource(handle_);
}

STDMETHODIMP EventLog::Open(BSTR server, BSTR source, BOOL readOnly, BOOL* result) {
    if (!result) return E_POINTER;
    *result = FALSE;
    return Trapped([&] { return OpenHandle(server, source, readOnly, result); });
}

HRESULT EventLog::OpenHandle(BSTR server, BSTR source, BOOL readOnly, BOOL* result) {
    if (SysStringLen(source) == 0)
        return Error(L"An event source must be specified to log events.", E_INVALIDARG);
    std::string serverName, sourceName;
    HRESULT hr = NameOf(server, L"server name", serverName);
    if (SUCCEEDED(hr)) hr = NameOf(source, L"event source name", sourceName);
    if (FAILED(hr)) return hr;
    // A null server stays a null pointer, which means this computer to the system.
    const char* serverText = server ? serverName.c_str() : nullptr;
    const EventLogCalls& calls = CurrentEventLogCalls();
    HANDLE opened = readOnly ? calls.openLog(serverText, sourceName.c_str())
                             : calls.registerSource(serverText, sourceName.c_str());
    if (!opened) return LastErrorResult();
    // The old handle is closed only once the new one exists, so a failed open leaves the current
    // one in use. This must come before readOnly_ changes, because the flag still describes the
    // old handle.
    if (handle_) CloseHandleOfItsKind();
    handle_ = opened;
    readOnly_ = readOnly != FALSE;
    *result = kScriptTrue;
    return S_OK;
}

STDMETHODIMP EventLog::Close(BOOL* result) {
    if (!result) return E_POINTER;
    *result = FALSE;
    return Trapped([&] {
        if (!handle_) return NoSourceOpen();
        // On failure handle_ is kept, so that Close can be called again or the destructor can try.
        if (!CloseHandleOfItsKind()) return LastErrorResult();
        handle_ = nullptr;
        *result = kScriptTrue;
        return S_OK;
    });
}

STDMETHODIMP EventLog::Report(BSTR server, BSTR source, EventType type, LONG category, LONG eventId, BSTR rawData,
                              BSTR message, BOOL extendedInfo, BOOL* result) {
    if (!result) return E_POINTER;
    *result = FALSE;
    return Trapped([&] {
        return Write(server, source, type, category, eventId, rawData, message, extendedInfo, result);
    });
}

// Uses server and source only when nothing is open; otherwise the event goes to the open handle
// whatever names are passed. A source opened here stays open for the next calls.
HRESULT EventLog::Write(BSTR server, BSTR source, EventType type, LONG category, LONG eventId, BSTR rawData,
                        BSTR message, BOOL extendedInfo, BOOL* result) {
    if (!handle_) {
        BOOL opened = FALSE;
        // The failure of the implicit Open is its own (with its error info).
        const HRESULT hr = OpenHandle(server, source, FALSE, &opened);
        if (FAILED(hr)) return hr;
    }
    const std::string report = extendedInfo ? ProcessReport() : std::string();
    std::vector<BYTE> sid = CallerSid();
    const std::string first = "\r\n" + ToAnsiCString(com::View(message));
    LPCSTR strings[2] = {first.c_str(), report.c_str()};
    // Counted in bytes and not in characters, since the BSTR serves as a raw buffer; a null one
    // counts 0.
    const DWORD dataSize = SysStringByteLen(rawData);
    // An empty SID is passed as null and the event is written without a user. The string count
    // decides whether the report is used: without extendedInfo it is 1 and the second pointer is
    // not read.
    const BOOL written = CurrentEventLogCalls().report(
        handle_, EventTypeOf(type), static_cast<WORD>(category), static_cast<DWORD>(eventId),
        sid.empty() ? nullptr : sid.data(), static_cast<WORD>(extendedInfo ? 2 : 1), dataSize, strings,
        dataSize ? reinterpret_cast<LPVOID>(rawData) : nullptr);
    if (!written) return LastErrorResult();
    *result = kScriptTrue;
    return S_OK;
}

STDMETHODIMP EventLog::Clear(BSTR backupFileName, BOOL* result) {
    if (!result) return E_POINTER;
    *result = FALSE;
    return Trapped([&] { return ClearLog(backupFileName, result); });
}

HRESULT EventLog::ClearLog(BSTR backupFileName, BOOL* result) {
    if (!handle_) return NoSourceOpen();
    std::string backup;
    const HRESULT hr = NameOf(backupFileName, L"backup file name", backup);
    if (FAILED(hr)) return hr;
    // With no backup name the system gets null and clears the log without saving it first.
    if (!CurrentEventLogCalls().clear(handle_, backup.empty() ? nullptr : backup.c_str())) return LastErrorResult();
    if (!CloseHandleOfItsKind()) return LastErrorResult();
    // A successful clear also ends the session, so a further Clear or get_Count needs a new Open.
    handle_ = nullptr;
    *result = kScriptTrue;
    return S_OK;
}

STDMETHODIMP EventLog::get_Count(LONG* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return Trapped([&] {
        if (!handle_) return NoSourceOpen();
        DWORD records = 0;
        if (!CurrentEventLogCalls().count(handle_, &records)) return LastErrorResult();
        *count = static_cast<LONG>(records);
        return S_OK;
    });
}

}  // namespace kestrine
