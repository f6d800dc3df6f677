// Control side of the stand-in winspool.drv that the bridge's tests load in place of
// Wine's (whose job, printer-setting and change-notification calls are stubs). The test
// program imports these next to the spooler functions from the same module, fills the
// stand-in with printers and jobs, injects failures, queues change notifications and
// reads back what the bridge asked of the spooler.
#pragma once

#include <windows.h>
#include <winspool.h>

#ifdef __cplusplus
extern "C" {
#endif

// One spooler call as the stand-in received it.
typedef struct StandInCall {
    char function[48];
    unsigned long long handle;  // printer, server or change-notification handle (0: none)
    DWORD level;
    DWORD command;
    DWORD jobId;
    DWORD value;    // desired access, enumeration flags, attributes, position, option flags, total pages
    DWORD count;    // jobs asked for, notification flags, ...
    DWORD nullMask; // bit n set: text n+1 was a null pointer
    BOOL othersUnchanged;  // SetJob level 2: every member but the four attributes as stored
    char text1[300];
    char text2[300];
    char text3[300];
} StandInCall;

enum StandInHookKind {
    StandInHookEvent = 0,           // an event signalled while notifications are queued
    StandInHookAbandonedMutex = 1,  // a mutex whose owner thread has ended
    StandInHookInvalidHandle = 2,   // a value that names no object: every wait on it fails
};

void StandInReset(void);

// Printers and jobs are given wide, as the spooler keeps them; the A functions hand them
// over with best fit.
void StandInAddPrinter(const PRINTER_INFO_2W* printer);
// JobId 0 takes the next free number; pPrinterName is ignored. Returns the job id, 0
// when the printer does not exist.
DWORD StandInAddJob(const wchar_t* printerName, const JOB_INFO_2W* job);
// A print server name that OpenPrinter and EnumPrinters accept, and its data as the W
// function answers it (string data in UTF-16; the A function narrows it).
void StandInSetServer(const char* serverName);
void StandInSetServerData(const char* valueName, DWORD type, const void* data, DWORD size);
// The folder of AddJob's spool files.
void StandInSetSpoolDirectory(const wchar_t* directory);

// The nth call (1: the next one) of the named spooler function fails with error.
void StandInFail(const char* function, DWORD nthCall, DWORD error);
// The next `calls` calls of the named sizing function answer as if its records took
// only `bytes` bytes: with 0, success and nothing at all; otherwise too little room for
// what it claims (an enumeration claims one record per call).
void StandInShortAnswer(const char* function, DWORD calls, DWORD bytes);
// The nth call of the named function throws a C++ exception from inside the spooler,
// the way an allocation failure there would reach its caller.
void StandInThrowFrom(const char* function, DWORD nthCall);

DWORD StandInCallCount(void);
BOOL StandInGetCall(DWORD index, StandInCall* call);
DWORD StandInOpenHandleCount(void);
// Notification data handed out and not yet freed, and frees of unknown data.
DWORD StandInOutstandingNotifyInfo(void);
DWORD StandInBadNotifyInfoFrees(void);

// Change notifications for every monitor of a printer (printer names here in ANSI).
void StandInQueueNotification(const char* printerName, DWORD change, DWORD flags,
                              const PRINTER_NOTIFY_INFO_DATA* entries, DWORD count);
// A notification whose fetch answers no data at all.
void StandInQueueNullNotification(const char* printerName, DWORD change);
void StandInSetHookKind(DWORD kind);
// The change value a fetch with the refresh flag answers (0 unless set).
void StandInSetRefreshChange(DWORD change);
DWORD StandInActiveHooks(const char* printerName);
BOOL StandInWaitForActiveHooks(const char* printerName, DWORD count, DWORD timeoutMilliseconds);
DWORD StandInClosedHooks(void);

#ifdef __cplusplus
}
#endif
