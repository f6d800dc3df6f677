/*
 * Plays the monitor's side of the resource library: it loads the DLL, hands it two callbacks and
 * keeps what they receive. The records and the status answer belong to the process, not to one
 * FakeMonitor, so they outlast an instance until ClearRecords. One critical section guards them,
 * as the callbacks may come from worker threads while a test reads.
 */
#include "FakeMonitor.h"

#include "win/CriticalSection.h"
#include "win/Text.h"

#include <cstdarg>

namespace {

win::CriticalSection section;
std::vector<StatusReport> reports;
std::vector<LogLine> lines;
DWORD statusAnswer = 0;

DWORD WINAPI RecordStatus(RESOURCE_HANDLE handle, PRESOURCE_STATUS status) {
    win::Lock lock(section);
    // The fields are copied, so the record does not depend on the caller's structure after the
    // callback returns.
    reports.push_back({handle, status->ResourceState, status->CheckPoint});
    return statusAnswer;
}

// Formats the numbered inserts the way the monitor does, from the variable arguments.
void RecordLog(RESOURCE_HANDLE handle, DWORD level, LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, format, 0, 0,
                                        reinterpret_cast<LPWSTR>(&text), 0, &args);
    va_end(args);
    // When formatting fails, the raw format is kept behind a marker, so the call still shows in
    // the log.
    std::wstring line = length ? std::wstring(text, length) : L"<unformatted> " + std::wstring(format);
    LocalFree(text);
    // FormatMessage widens each line feed to CR LF; keep the line as the library wrote it.
    for (size_t at = line.find(L"\r\n"); at != std::wstring::npos; at = line.find(L"\r\n", at)) line.erase(at, 1);
    // Taken only now, so formatting does not hold up other threads.
    win::Lock lock(section);
    lines.push_back({handle, level, std::move(line)});
}

}  // namespace

// A missing library or export leaves startup_ null, which StartupInto reports as
// ERROR_MOD_NOT_FOUND.
FakeMonitor::FakeMonitor() : library_(LoadLibraryW(L"VelmoraResourceDLL.dll")) {
    if (library_) startup_ = reinterpret_cast<PSTARTUP_ROUTINE>(
            reinterpret_cast<void*>(GetProcAddress(library_.Get(), "Startup")));
}

// Passes the instance's own table pointer; Functions and Table dereference it, so they need a
// Startup that has filled it.
DWORD FakeMonitor::Startup(const wchar_t* type, DWORD low, DWORD high) {
    return StartupInto(type, low, high, &table_);
}

DWORD FakeMonitor::StartupInto(const wchar_t* type, DWORD low, DWORD high, PCLRES_FUNCTION_TABLE* table) {
    if (startup_ == nullptr) return ERROR_MOD_NOT_FOUND;
    return startup_(type, low, high, RecordStatus, RecordLog, table);
}

std::vector<StatusReport> FakeMonitor::Reports() {
    win::Lock lock(section);
    return reports;
}

std::vector<LogLine> FakeMonitor::Lines() {
    win::Lock lock(section);
    return lines;
}

// Tries 20 times, 50 ms apart, so it gives up after about a second where Lines would block on a
// held section.
bool FakeMonitor::TryLines(std::vector<LogLine>& out) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (section.TryEnter()) {
            out = lines;
            section.Leave();
            return true;
        }
        Sleep(50);
    }
    return false;
}

// Matches the whole text, line feed included, and the level.
bool FakeMonitor::Logged(const std::wstring& text, DWORD level) {
    win::Lock lock(section);
    for (const LogLine& line : lines)
        if (line.text == text && line.level == level) return true;
    return false;
}

// Also sets the status answer back to 0.
void FakeMonitor::ClearRecords() {
    win::Lock lock(section);
    reports.clear();
    lines.clear();
    statusAnswer = 0;
}

bool FakeMonitor::WaitForState(RESOURCE_HANDLE handle, DWORD state, DWORD timeoutMs) {
    const ULONGLONG started = GetTickCount64();
    for (;;) {
        {
            // Held only for the search, so RecordStatus can add reports during the sleep.
            win::Lock lock(section);
            for (const StatusReport& report : reports)
                if (report.handle == handle && report.state == state) return true;
        }
        if (GetTickCount64() - started > timeoutMs) return false;
        Sleep(20);
    }
}

void FakeMonitor::SetStatusAnswer(DWORD answer) {
    win::Lock lock(section);
    statusAnswer = answer;
}

// Adds no separator, so the lines are split only by their own line feeds.
std::string Describe(const std::vector<LogLine>& all) {
    std::string text;
    for (const LogLine& line : all) text += std::to_string(line.level) + " " + win::ToMultiByte(line.text, CP_UTF8);
    return text;
}
