// The system's event-log functions that EventLog calls, as one table: the running
// system's by default. Wine stores no events, so the library's own tests put recorders
// in their place to see what would be written.
#pragma once

#include <windows.h>

namespace kestrine {

struct EventLogCalls {
    HANDLE(WINAPI* registerSource)(LPCSTR server, LPCSTR source);
    BOOL(WINAPI* deregisterSource)(HANDLE source);
    HANDLE(WINAPI* openLog)(LPCSTR server, LPCSTR source);
    BOOL(WINAPI* closeLog)(HANDLE log);
    BOOL(WINAPI* report)(HANDLE source, WORD type, WORD category, DWORD eventId, PSID user, WORD stringCount,
                         DWORD dataSize, LPCSTR* strings, LPVOID data);
    BOOL(WINAPI* clear)(HANDLE log, LPCSTR backupFile);
    BOOL(WINAPI* count)(HANDLE log, PDWORD records);
};

// The table in use (process-wide).
EventLogCalls& CurrentEventLogCalls();

}  // namespace kestrine
