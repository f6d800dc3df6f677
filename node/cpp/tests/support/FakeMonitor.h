// The cluster resource monitor, as far as the library can tell: it loads the library from
// the test's folder, calls Startup, keeps the function table, and records every status
// report and log line the library sends through the two callbacks.
#pragma once

#include "ClusterApi.h"

#include "win/Handle.h"

#include <string>
#include <vector>

struct StatusReport {
    RESOURCE_HANDLE handle;
    DWORD state;
    DWORD checkPoint;
};

struct LogLine {
    RESOURCE_HANDLE handle;
    DWORD level;
    std::wstring text;
};

class FakeMonitor {
public:
    FakeMonitor();

    DWORD Startup(const wchar_t* type, DWORD low = 0x100, DWORD high = 0x100);
    // Startup with the table pointer given (null included), as a careless monitor might.
    DWORD StartupInto(const wchar_t* type, DWORD low, DWORD high, PCLRES_FUNCTION_TABLE* table);
    HMODULE Library() const { return library_.Get(); }
    const CLRES_V1_FUNCTIONS& Functions() const { return table_->V1Functions; }
    const CLRES_FUNCTION_TABLE& Table() const { return *table_; }

    static std::vector<StatusReport> Reports();
    static std::vector<LogLine> Lines();
    // Lines, unless a thread holds the record (one that hangs in the log callback).
    static bool TryLines(std::vector<LogLine>& lines);
    static bool Logged(const std::wstring& text, DWORD level);
    static void ClearRecords();
    // Waits for a report of `state` for `handle`; false after `timeoutMs`.
    static bool WaitForState(RESOURCE_HANDLE handle, DWORD state, DWORD timeoutMs);

    // Answer of the status callback from now on (non-zero: the monitor ends the request).
    static void SetStatusAnswer(DWORD answer);

private:
    win::UniqueModule library_;
    PSTARTUP_ROUTINE startup_ = nullptr;
    PCLRES_FUNCTION_TABLE table_ = nullptr;
};

// All lines of a recorded log as one text, for failure messages.
std::string Describe(const std::vector<LogLine>& lines);
