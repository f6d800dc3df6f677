// The control functions of the stand-in winspool.drv (see StandInControl.h).
#include "SpoolerState.h"

using namespace standin;

extern "C" {

void StandInReset(void) {
    Locked state;
    state->Reset();
}

// The record's texts and device mode are converted before the state is taken. cJobs is not read,
// because FillPrinter derives it from the jobs list. Printers are appended without a check for a
// name already present.
void StandInAddPrinter(const PRINTER_INFO_2W* info) {
    Printer printer;
    printer.serverName = TextOf(info->pServerName);
    printer.name = TextOf(info->pPrinterName);
    printer.shareName = TextOf(info->pShareName);
    printer.portName = TextOf(info->pPortName);
    printer.driverName = TextOf(info->pDriverName);
    printer.comment = TextOf(info->pComment);
    printer.location = TextOf(info->pLocation);
    printer.sepFile = TextOf(info->pSepFile);
    printer.printProcessor = TextOf(info->pPrintProcessor);
    printer.datatype = TextOf(info->pDatatype);
    printer.parameters = TextOf(info->pParameters);
    printer.attributes = info->Attributes;
    printer.priority = info->Priority;
    printer.defaultPriority = info->DefaultPriority;
    printer.startTime = info->StartTime;
    printer.untilTime = info->UntilTime;
    printer.status = info->Status;
    printer.averagePPM = info->AveragePPM;
    printer.devMode = DevModeBytes(info->pDevMode);
    Locked state;
    state->printers.push_back(printer);
}

// Returns the id the job got, or 0 when no printer has that name. The record's Position is not
// read: a job's place follows from its order in the list, and new ones go last.
DWORD StandInAddJob(const wchar_t* printerName, const JOB_INFO_2W* info) {
    Locked state;
    Printer* printer = state->FindPrinter(printerName);
    if (printer == nullptr) return 0;
    Job job;
    job.id = info->JobId != 0 ? info->JobId : state->nextJobId;
    // Keeps nextJobId above each id given here. With nextJobId at 5, JobId 0 gets 5 and moves it
    // to 6, JobId 9 keeps 9 and moves it to 10, and JobId 3 leaves it alone.
    if (job.id >= state->nextJobId) state->nextJobId = job.id + 1;
    job.machine = TextOf(info->pMachineName);
    job.user = TextOf(info->pUserName);
    job.document = TextOf(info->pDocument);
    job.notifyName = TextOf(info->pNotifyName);
    job.datatype = TextOf(info->pDatatype);
    job.printProcessor = TextOf(info->pPrintProcessor);
    job.parameters = TextOf(info->pParameters);
    job.driverName = TextOf(info->pDriverName);
    job.statusText = TextOf(info->pStatus);
    job.status = info->Status;
    job.priority = info->Priority;
    job.startTime = info->StartTime;
    job.untilTime = info->UntilTime;
    job.totalPages = info->TotalPages;
    job.size = info->Size;
    job.time = info->Time;
    job.pagesPrinted = info->PagesPrinted;
    job.submitted = info->Submitted;
    job.devMode = DevModeBytes(info->pDevMode);
    printer->jobs.push_back(job);
    return job.id;
}

void StandInSetServer(const char* serverName) {
    Locked state;
    state->serverName = serverName ? Widen(serverName) : std::wstring();
}

void StandInSetServerData(const char* valueName, DWORD type, const void* data, DWORD size) {
    Locked state;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    // The bytes are copied as they are, and a second value of the same name replaces the first.
    // String data has to be UTF-16, since GetPrinterDataExAny reads it that way before narrowing
    // it for an A call.
    state->serverData[valueName] = {type, std::vector<BYTE>(bytes, bytes + size)};
}

void StandInSetSpoolDirectory(const wchar_t* directory) {
    Locked state;
    // AddJobAny puts a backslash and the file name behind this, so it is given without a trailing
    // backslash.
    state->spoolDirectory = directory;
}

void StandInFail(const char* function, DWORD nthCall, DWORD error) {
    Locked state;
    state->failures.push_back({function, nthCall, error});
}

void StandInShortAnswer(const char* function, DWORD calls, DWORD bytes) {
    Locked state;
    // The functions that report a needed size ask for this after Enter, so a call that fails there
    // does not get as far as the short answer.
    state->shortAnswers.push_back({function, calls, bytes});
}

void StandInThrowFrom(const char* function, DWORD nthCall) {
    Locked state;
    // An error of 0 marks the entry as a throw; StandInFail with error 0 would store the very same
    // entry.
    state->failures.push_back({function, nthCall, 0});
}

void StandInSetRefreshChange(DWORD change) {
    Locked state;
    // This is the change value FindNextPrinterChangeNotification reports for a refresh; queued
    // notifications carry their own.
    state->refreshChange = change;
}

DWORD StandInCallCount(void) {
    Locked state;
    return static_cast<DWORD>(state->calls.size());
}

BOOL StandInGetCall(DWORD index, StandInCall* call) {
    Locked state;
    if (index >= state->calls.size()) return FALSE;
    *call = state->calls[index];
    return TRUE;
}

DWORD StandInOpenHandleCount(void) {
    Locked state;
    return static_cast<DWORD>(state->OpenHandles());
}

DWORD StandInOutstandingNotifyInfo(void) {
    Locked state;
    // NewNotifyInfo adds to this set and FreePrinterNotifyInfo removes from it, so what remains
    // are blocks the caller has not given back.
    return static_cast<DWORD>(state->notifyInfo.size());
}

DWORD StandInBadNotifyInfoFrees(void) {
    Locked state;
    return state->badNotifyInfoFrees;
}

// Each hook on the printer gets its own copy, so one reader does not take another's. Hooks have to
// be registered already: with none on that printer, the notification is dropped.
static void Queue(const char* printerName, const Notification& notification) {
    Locked state;
    for (auto& [handle, hook] : state->hooks) {
        if (_wcsicmp(hook.printer.c_str(), Widen(printerName).c_str()) != 0) continue;
        hook.queue.push_back(notification);
        // A broken hook's handle is a made-up number, so there is no event to set; the
        // notification is queued all the same.
        if (!hook.broken) SetEvent(handle);
    }
}

void StandInQueueNotification(const char* printerName, DWORD change, DWORD flags,
                              const PRINTER_NOTIFY_INFO_DATA* entries, DWORD count) {
    Notification notification;
    notification.change = change;
    notification.flags = flags;
    // The entries are copied as structures, so memory their pBuf members point to must stay valid
    // until the receiver has read it.
    notification.entries.assign(entries, entries + count);
    Queue(printerName, notification);
}

void StandInQueueNullNotification(const char* printerName, DWORD change) {
    Notification notification;
    notification.change = change;
    // FindNextPrinterChangeNotification then succeeds and reports the change with a null info
    // pointer.
    notification.nullData = true;
    Queue(printerName, notification);
}

void StandInSetHookKind(DWORD kind) {
    Locked state;
    // The kind is read when a hook is created, so hooks already open keep theirs.
    state->hookKind = kind;
}

DWORD StandInActiveHooks(const char* printerName) {
    Locked state;
    DWORD count = 0;
    for (const auto& [handle, hook] : state->hooks) {
        // A null name counts the hooks of every printer.
        if (printerName == nullptr || _wcsicmp(hook.printer.c_str(), Widen(printerName).c_str()) == 0) ++count;
    }
    return count;
}

// Polls until the count matches exactly; a higher count does not satisfy it. The count is compared
// before the deadline, so a timeout of 0 still checks once. Locked lives inside StandInActiveHooks
// and not here, so hooks can open and close during the sleeps.
BOOL StandInWaitForActiveHooks(const char* printerName, DWORD count, DWORD timeoutMilliseconds) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMilliseconds;
    for (;;) {
        if (StandInActiveHooks(printerName) == count) return TRUE;
        if (GetTickCount64() >= deadline) return FALSE;
        Sleep(2);
    }
}

DWORD StandInClosedHooks(void) {
    Locked state;
    return state->closedHooks;
}

}  // extern "C"
