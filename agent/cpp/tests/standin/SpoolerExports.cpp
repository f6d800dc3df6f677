// The spooler functions of the stand-in winspool.drv: printers, jobs and server data,
// answered from the state the test filled in, with every call logged. Each comes as the
// spooler has it, W and A: the W functions hand over the texts as kept, the A functions
// narrow them with best fit, as the spooler's do (W calls are logged in UTF-8).
#include "RecordPacker.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

using namespace standin;

namespace {

// A handle keeps the printer's name and not a pointer, so it survives the printers vector being
// reallocated; the name is looked up again on each call. Server handles give null, which the
// callers report as ERROR_INVALID_HANDLE.
Printer* PrinterOf(State& state, HANDLE handle) {
    const OpenHandle* open = state.FindHandle(handle);
    if (open == nullptr || open->server) return nullptr;
    return state.FindPrinter(open->printer);
}

// Returns FALSE so that a caller can set the error and leave in one statement. GetPrinterDataExAny
// does without it, since that function returns its error code directly.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The pointer leads into printer.jobs and holds until that vector is changed. The index is written
// on a match and otherwise left as it was.
Job* FindJob(Printer& printer, DWORD jobId, size_t* index = nullptr) {
    for (size_t i = 0; i < printer.jobs.size(); ++i) {
        if (printer.jobs[i].id == jobId) {
            if (index) *index = i;
            return &printer.jobs[i];
        }
    }
    return nullptr;
}

// Serves A and W records alike: the type of each member picks the Put overload that keeps or
// narrows the text. PackRecords runs this twice, to measure and to write, so both runs have to put
// the same data in the same order or the measured size would not fit.
template <typename Record>
void FillPrinter(RecordPacker& packer, const Printer& printer, Record& record) {
    packer.Put(record.pServerName, printer.serverName);
    packer.Put(record.pPrinterName, printer.name);
    packer.Put(record.pShareName, printer.shareName);
    packer.Put(record.pPortName, printer.portName);
    packer.Put(record.pDriverName, printer.driverName);
    packer.Put(record.pComment, printer.comment);
    packer.Put(record.pLocation, printer.location);
    packer.Put(record.pDevMode, printer.devMode);
    packer.Put(record.pSepFile, printer.sepFile);
    packer.Put(record.pPrintProcessor, printer.printProcessor);
    packer.Put(record.pDatatype, printer.datatype);
    packer.Put(record.pParameters, printer.parameters);
    record.pSecurityDescriptor = nullptr;
    record.Attributes = printer.attributes;
    record.Priority = printer.priority;
    record.DefaultPriority = printer.defaultPriority;
    record.StartTime = printer.startTime;
    record.UntilTime = printer.untilTime;
    record.Status = printer.status;
    // Counted from the list, so it follows jobs being added, cancelled or purged.
    record.cJobs = static_cast<DWORD>(printer.jobs.size());
    record.AveragePPM = printer.averagePPM;
}

template <typename Record>  // JOB_INFO_2A or JOB_INFO_2W
void FillJob2(RecordPacker& packer, const Printer& printer, const Job& job, size_t index, Record& record) {
    record.JobId = job.id;
    // The name comes from the printer, so a job shows a renamed printer's new name.
    packer.Put(record.pPrinterName, printer.name);
    packer.Put(record.pMachineName, job.machine);
    packer.Put(record.pUserName, job.user);
    packer.Put(record.pDocument, job.document);
    packer.Put(record.pNotifyName, job.notifyName);
    packer.Put(record.pDatatype, job.datatype);
    packer.Put(record.pPrintProcessor, job.printProcessor);
    packer.Put(record.pParameters, job.parameters);
    packer.Put(record.pDriverName, job.driverName);
    packer.Put(record.pDevMode, job.devMode);
    packer.Put(record.pStatus, job.statusText);
    record.pSecurityDescriptor = nullptr;
    record.Status = job.status;
    record.Priority = job.priority;
    // Positions are 1-based and derived from the place in the list, so the job at index 0 reports
    // 1 and nothing needs renumbering after a move or a deletion.
    record.Position = static_cast<DWORD>(index + 1);
    record.StartTime = job.startTime;
    record.UntilTime = job.untilTime;
    record.TotalPages = job.totalPages;
    record.Size = job.size;
    record.Submitted = job.submitted;
    record.Time = job.time;
    record.PagesPrinted = job.pagesPrinted;
}

// The same job in the smaller level 1 record, which has no device mode and none of the driver,
// processor or notify texts.
template <typename Record>  // JOB_INFO_1A or JOB_INFO_1W
void FillJob1(RecordPacker& packer, const Printer& printer, const Job& job, size_t index, Record& record) {
    record.JobId = job.id;
    packer.Put(record.pPrinterName, printer.name);
    packer.Put(record.pMachineName, job.machine);
    packer.Put(record.pUserName, job.user);
    packer.Put(record.pDocument, job.document);
    packer.Put(record.pDatatype, job.datatype);
    packer.Put(record.pStatus, job.statusText);
    record.Status = job.status;
    record.Priority = job.priority;
    record.Position = static_cast<DWORD>(index + 1);
    record.TotalPages = job.totalPages;
    record.PagesPrinted = job.pagesPrinted;
    record.Submitted = job.submitted;
}

// Converts the given text to the stored form first, so one comparison serves both A and W records.
template <typename Char>
bool SameText(const Char* given, const Text& stored) {
    return TextOf(given) == stored;
}

// SetJob at level 2 is meant to change the four attributes only: everything else must
// come back as GetJob gave it.
template <typename Record>
bool OthersUnchanged(const Record& given, const Printer& printer, const Job& job, size_t index) {
    // Machine, user, document and TotalPages are left out, being the four a caller may change.
    // Position is compared with the 1-based value FillJob2 gave out. SYSTEMTIME has no comparison
    // operator and consists of eight 16-bit fields without padding, so memcmp is exact for it.
    return given.JobId == job.id && SameText(given.pPrinterName, printer.name) &&
           SameText(given.pNotifyName, job.notifyName) && SameText(given.pDatatype, job.datatype) &&
           SameText(given.pPrintProcessor, job.printProcessor) && SameText(given.pParameters, job.parameters) &&
           SameText(given.pDriverName, job.driverName) && SameText(given.pStatus, job.statusText) &&
           given.Status == job.status && given.Priority == job.priority && given.Position == index + 1 &&
           given.StartTime == job.startTime && given.UntilTime == job.untilTime && given.Size == job.size &&
           given.Time == job.time && given.PagesPrinted == job.pagesPrinted &&
           std::memcmp(&given.Submitted, &job.submitted, sizeof job.submitted) == 0 &&
           DevModeBytes(given.pDevMode) == job.devMode;
}

// The name carries its suffix, as in "OpenPrinterW", so the log and injected failures tell the two
// variants apart.
std::string Name(const char* function, bool wide) {
    return std::string(function) + (wide ? "W" : "A");
}

template <typename Char>
constexpr bool IsWide() {
    // Goes by size, so it holds for const and plain character types: wchar_t is 2 bytes on Windows
    // and char is 1.
    return sizeof(Char) == sizeof(wchar_t);
}

template <typename Char, typename Defaults>
WINBOOL OpenPrinterAny(Char* name, LPHANDLE handle, Defaults* defaults) {
    Locked state;
    const std::string function = Name("OpenPrinter", IsWide<Char>());
    StandInCall call = CallRecord(function.c_str(), nullptr);
    CopyText(call.text1, name, &call.nullMask, 0);
    call.value = defaults ? defaults->DesiredAccess : 0;
    // Packs what the defaults held into bits: 4 for no defaults at all, 1 for a datatype, 2 for a
    // device mode. Defaults with both give 3, and defaults with neither give 0.
    call.count = (defaults == nullptr ? 4 : 0) | (defaults && defaults->pDatatype ? 1 : 0) |
                 (defaults && defaults->pDevMode ? 2 : 0);
    DWORD error = 0;
    if (state->Enter(call, &error)) return FALSE;
    if (handle == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const Text wideName = TextOf(name);
    // No name, or the server's own name, opens the server itself. Such a handle reads server data
    // through GetPrinterDataExAny, while PrinterOf refuses it for printer and job calls.
    if (!wideName || state->IsServerName(wideName->c_str())) {
        *handle = state->NewHandle({true, {}});
    } else if (Printer* printer = state->FindPrinter(*wideName)) {
        *handle = state->NewHandle({false, *printer->name});
    } else {
        return Fail(ERROR_INVALID_PRINTER_NAME);
    }
    // The call was logged before there was a handle, so the newest log entry is completed here.
    // Nothing that logs a call may come between Enter and this line.
    state->calls.back().handle = reinterpret_cast<unsigned long long>(*handle);
    return TRUE;
}

// The sized queries here share this order: record the arguments, let Enter log the call and inject
// a failure, give a prepared short answer, then check the arguments and pack. Moving a check above
// Enter would keep rejected calls out of the log. The flags are logged and do not filter the list.
template <typename Record, typename Char>
WINBOOL EnumPrintersAny(DWORD flags, Char* name, DWORD level, LPBYTE buffer, DWORD capacity, LPDWORD needed,
                        LPDWORD returned) {
    Locked state;
    const std::string function = Name("EnumPrinters", IsWide<Char>());
    StandInCall call = CallRecord(function.c_str(), nullptr);
    CopyText(call.text1, name, &call.nullMask, 0);
    call.value = flags;
    call.level = level;
    DWORD error = 0;
    if (state->Enter(call, &error)) return FALSE;
    if (const auto bytes = state->TakeShortAnswer(call.function)) return AnswerShort(*bytes, buffer, capacity, needed, returned);
    *returned = 0;
    if (level != 2) return Fail(ERROR_INVALID_LEVEL);
    // Another server's name is answered as unreachable; null stands for the local list.
    if (name != nullptr && !state->IsServerName(TextOf(name)->c_str())) return Fail(RPC_S_SERVER_UNAVAILABLE);
    const std::vector<Printer>& printers = state->printers;
    // A first call with a null buffer fails with ERROR_INSUFFICIENT_BUFFER and sets needed; a
    // second one with that much room gets the records. With no printers, needed is 0 and the first
    // call already succeeds.
    const BOOL packed = PackRecords<Record>(printers.size(), buffer, capacity, needed,
                                            [&](RecordPacker& packer, size_t i, Record& record) {
                                                FillPrinter(packer, printers[i], record);
                                            });
    // Set on success alone, so after a failed size query the caller still reads 0 records.
    if (packed) *returned = static_cast<DWORD>(printers.size());
    return packed;
}

template <typename Record>
WINBOOL GetPrinterAny(const char* function, HANDLE handle, DWORD level, LPBYTE buffer, DWORD capacity,
                      LPDWORD needed) {
    Locked state;
    StandInCall call = CallRecord(function, handle);
    call.level = level;
    DWORD error = 0;
    if (state->Enter(call, &error)) return FALSE;
    if (const auto bytes = state->TakeShortAnswer(call.function)) return AnswerShort(*bytes, buffer, capacity, needed);
    // The handle is checked before the level, so a bad handle with a bad level answers
    // ERROR_INVALID_HANDLE.
    Printer* printer = PrinterOf(*state, handle);
    if (printer == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (level != 2) return Fail(ERROR_INVALID_LEVEL);
    return PackRecords<Record>(1, buffer, capacity, needed, [&](RecordPacker& packer, size_t, Record& record) {
        FillPrinter(packer, *printer, record);
    });
}

// Level 0 carries a command and level 2 with command 0 carries a record; other combinations answer
// ERROR_INVALID_PARAMETER. Record has to match the A or W function called, since data is
// reinterpreted as that type.
template <typename Record>
WINBOOL SetPrinterAny(const char* function, HANDLE handle, DWORD level, LPBYTE data, DWORD command) {
    Locked state;
    StandInCall call = CallRecord(function, handle);
    call.level = level;
    call.command = command;
    // Noted before Enter, so the attributes the caller asked for are in the log even when the call
    // then fails.
    if (level == 2 && data) call.value = reinterpret_cast<Record*>(data)->Attributes;
    DWORD error = 0;
    if (state->Enter(call, &error)) return FALSE;
    Printer* printer = PrinterOf(*state, handle);
    if (printer == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (level == 0) {
        switch (command) {
        // Pausing and resuming change the paused bit alone, so other status bits set by the test
        // survive.
        case PRINTER_CONTROL_PAUSE: printer->status |= PRINTER_STATUS_PAUSED; return TRUE;
        case PRINTER_CONTROL_RESUME: printer->status &= ~PRINTER_STATUS_PAUSED; return TRUE;
        case PRINTER_CONTROL_PURGE: printer->jobs.clear(); return TRUE;
        default: return Fail(ERROR_INVALID_PARAMETER);
        }
    }
    if (level == 2 && data != nullptr && command == 0) {
        // The spooler takes the whole record: its name renames the printer, its texts
        // replace the printer's.
        const auto* given = reinterpret_cast<Record*>(data);
        printer->attributes = given->Attributes;
        // A null name keeps the current one, whereas share name, comment and location are replaced
        // by whatever the record holds. A caller who means to keep those has to send back what
        // GetPrinter gave. The record's other members are not read.
        if (given->pPrinterName) printer->name = TextOf(given->pPrinterName);
        printer->shareName = TextOf(given->pShareName);
        printer->comment = TextOf(given->pComment);
        printer->location = TextOf(given->pLocation);
        return TRUE;
    }
    return Fail(ERROR_INVALID_PARAMETER);
}

template <typename Record>
WINBOOL EnumJobsAny(const char* function, HANDLE handle, DWORD firstJob, DWORD jobCount, DWORD level, LPBYTE buffer,
                    DWORD capacity, LPDWORD needed, LPDWORD returned) {
    Locked state;
    StandInCall call = CallRecord(function, handle);
    call.level = level;
    call.value = firstJob;
    call.count = jobCount;
    DWORD error = 0;
    if (state->Enter(call, &error)) return FALSE;
    if (const auto bytes = state->TakeShortAnswer(call.function)) return AnswerShort(*bytes, buffer, capacity, needed, returned);
    *returned = 0;
    Printer* printer = PrinterOf(*state, handle);
    if (printer == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (level != 2) return Fail(ERROR_INVALID_LEVEL);
    // firstJob is a 0-based index and is clamped to the list first, so the subtraction below
    // cannot wrap around. With 3 jobs, firstJob 1 and jobCount 10 give jobs 1 and 2; firstJob 5
    // gives none, which succeeds with needed 0.
    const size_t first = std::min<size_t>(firstJob, printer->jobs.size());
    const size_t count = std::min<size_t>(jobCount, printer->jobs.size() - first);
    const BOOL packed = PackRecords<Record>(count, buffer, capacity, needed,
                                            [&](RecordPacker& packer, size_t i, Record& record) {
                                                // The index passed on is the one in the whole queue,
                                                // so a range starting at firstJob 1 reports its
                                                // first job with Position 2.
                                                FillJob2(packer, *printer, printer->jobs[first + i], first + i,
                                                         record);
                                            });
    if (packed) *returned = static_cast<DWORD>(count);
    return packed;
}

// Takes both record types because the level is known only at run time. The job is looked up before
// the level is judged, so an unknown job answers ERROR_INVALID_PARAMETER at any level.
template <typename Record1, typename Record2>
WINBOOL GetJobAny(const char* function, HANDLE handle, DWORD jobId, DWORD level, LPBYTE buffer, DWORD capacity,
                  LPDWORD needed) {
    Locked state;
    StandInCall call = CallRecord(function, handle);
    call.level = level;
    call.jobId = jobId;
    DWORD error = 0;
    if (state->Enter(call, &error)) return FALSE;
    if (const auto bytes = state->TakeShortAnswer(call.function)) return AnswerShort(*bytes, buffer, capacity, needed);
    Printer* printer = PrinterOf(*state, handle);
    if (printer == nullptr) return Fail(ERROR_INVALID_HANDLE);
    size_t index = 0;
    const Job* job = FindJob(*printer, jobId, &index);
    if (job == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (level == 1) {
        return PackRecords<Record1>(1, buffer, capacity, needed, [&](RecordPacker& packer, size_t, Record1& record) {
            FillJob1(packer, *printer, *job, index, record);
        });
    }
    if (level == 2) {
        return PackRecords<Record2>(1, buffer, capacity, needed, [&](RecordPacker& packer, size_t, Record2& record) {
            FillJob2(packer, *printer, *job, index, record);
        });
    }
    return Fail(ERROR_INVALID_LEVEL);
}

// Level 0 carries out a command, level 1 moves the job to the record's Position, and level 2
// replaces machine, user, document and page count. Printer and job are looked up ahead of Enter,
// but their absence is reported after it, so the attempt is logged in full and an injected error
// goes first.
template <typename Record1, typename Record2>
WINBOOL SetJobAny(const char* function, HANDLE handle, DWORD jobId, DWORD level, LPBYTE data, DWORD command) {
    Locked state;
    StandInCall call = CallRecord(function, handle);
    call.level = level;
    call.command = command;
    call.jobId = jobId;
    Printer* printer = PrinterOf(*state, handle);
    size_t index = 0;
    Job* job = printer ? FindJob(*printer, jobId, &index) : nullptr;
    if (level == 1 && data) call.value = reinterpret_cast<Record1*>(data)->Position;
    if (level == 2 && data) {
        const auto* given = reinterpret_cast<Record2*>(data);
        call.value = given->TotalPages;
        CopyText(call.text1, given->pMachineName, &call.nullMask, 0);
        CopyText(call.text2, given->pUserName, &call.nullMask, 1);
        CopyText(call.text3, given->pDocument, &call.nullMask, 2);
        // Has to be worked out before the job is changed below and before Enter takes the record.
        // A job that was not found is logged as false.
        call.othersUnchanged = job != nullptr && OthersUnchanged(*given, *printer, *job, index);
    }
    DWORD error = 0;
    if (state->Enter(call, &error)) return FALSE;
    if (printer == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (job == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (level == 0) {
        switch (command) {
        case JOB_CONTROL_PAUSE: job->status |= JOB_STATUS_PAUSED; return TRUE;
        case JOB_CONTROL_RESUME: job->status &= ~JOB_STATUS_PAUSED; return TRUE;
        case JOB_CONTROL_CANCEL:
        // Erasing moves the later jobs up and invalidates pointers into the list, job among them,
        // so the function returns at once.
        case JOB_CONTROL_DELETE: printer->jobs.erase(printer->jobs.begin() + static_cast<long>(index)); return TRUE;
        default: return Fail(ERROR_INVALID_PARAMETER);
        }
    }
    // Commands belong to level 0; the levels that take a record need data and a command of 0.
    if (command != 0 || data == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (level == 1) {
        const DWORD position = reinterpret_cast<Record1*>(data)->Position;
        // Valid positions run from 1 to the number of jobs, this one included. That keeps the
        // insertion below in range: after the erase, the largest position - 1 is exactly the end
        // of the list.
        if (position == 0 || position > printer->jobs.size()) return Fail(ERROR_INVALID_PARAMETER);
        // Copied, because job points into the vector that the erase shifts. Moving the first of A,
        // B, C to position 3 leaves B, C and inserts at index 2, giving B, C, A.
        Job moved = *job;
        printer->jobs.erase(printer->jobs.begin() + static_cast<long>(index));
        printer->jobs.insert(printer->jobs.begin() + static_cast<long>(position - 1), moved);
        return TRUE;
    }
    if (level == 2) {
        const auto* given = reinterpret_cast<Record2*>(data);
        // Each text is taken as given, so a caller has to send back the ones it means to keep.
        job->machine = TextOf(given->pMachineName);
        job->user = TextOf(given->pUserName);
        job->document = TextOf(given->pDocument);
        job->totalPages = given->TotalPages;
        return TRUE;
    }
    return Fail(ERROR_INVALID_LEVEL);
}

// Hands out a spool file path and a job id, as the first half of a pair with ScheduleJob: the
// caller writes the file in between. The path is only composed here; no file is created.
template <typename Record>
WINBOOL AddJobAny(const char* function, HANDLE handle, DWORD level, LPBYTE buffer, DWORD capacity, LPDWORD needed) {
    Locked state;
    StandInCall call = CallRecord(function, handle);
    call.level = level;
    call.value = capacity;
    DWORD error = 0;
    if (state->Enter(call, &error)) return FALSE;
    if (const auto bytes = state->TakeShortAnswer(call.function)) return AnswerShort(*bytes, buffer, capacity, needed);
    Printer* printer = PrinterOf(*state, handle);
    if (printer == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (level != 1) return Fail(ERROR_INVALID_LEVEL);
    // Read but not yet used up, so a call that merely asks for the size and the one that follows
    // it see the same id and the same path length.
    const DWORD jobId = state->nextJobId;
    wchar_t number[16];
    // Pads to five digits: id 7 gives "00007" and so a file "00007.SPL". Longer ids are not cut,
    // and the 10 digits of the largest DWORD still fit the 16 units.
    std::swprintf(number, 16, L"%05lu", static_cast<unsigned long>(jobId));
    const std::wstring path = state->spoolDirectory + L"\\" + number + L".SPL";
    const BOOL packed = PackRecords<Record>(1, buffer, capacity, needed, [&](RecordPacker& packer, size_t, Record& record) {
        packer.Put(record.Path, Text(path));
        record.JobId = jobId;
    });
    // With too small a buffer nothing has changed yet: no id is spent and no job appears in the
    // queue.
    if (!packed) return FALSE;
    ++state->nextJobId;
    Job job;
    job.id = jobId;
    job.status = JOB_STATUS_SPOOLING;
    // Marks the job as waiting for ScheduleJob, which accepts it once and clears the mark.
    job.added = true;
    job.spoolFile = path;
    GetSystemTime(&job.submitted);
    printer->jobs.push_back(job);
    return TRUE;
}

// Returns the error code itself instead of setting the last error, and so hands an injected error
// straight back. The key is logged but plays no part in finding the value.
template <typename Char>
DWORD GetPrinterDataExAny(HANDLE handle, const Char* key, const Char* valueName, LPDWORD type, LPBYTE data, DWORD size,
                          LPDWORD needed) {
    Locked state;
    const std::string function = Name("GetPrinterDataEx", IsWide<Char>());
    StandInCall call = CallRecord(function.c_str(), handle);
    CopyText(call.text1, key, &call.nullMask, 0);
    CopyText(call.text2, valueName, &call.nullMask, 1);
    call.value = size;
    DWORD error = 0;
    if (state->Enter(call, &error)) return error;
    const OpenHandle* open = state->FindHandle(handle);
    if (open == nullptr) return ERROR_INVALID_HANDLE;
    // Values are kept for the server alone, so a printer's handle finds nothing, whatever the
    // name.
    if (!open->server || valueName == nullptr) return ERROR_FILE_NOT_FOUND;
    // Looks up the name in its logged form, which is the same kind of text for A and W calls, so
    // both find one stored value.
    const auto found = state->serverData.find(call.text2);
    if (found == state->serverData.end()) return ERROR_FILE_NOT_FOUND;
    const DWORD valueType = found->second.first;
    std::vector<BYTE> bytes = found->second.second;
    // Other types, such as numbers and binary data, go out unchanged for A callers too.
    if (!IsWide<Char>() && (valueType == REG_SZ || valueType == REG_EXPAND_SZ)) {
        // The A function narrows string data, with best fit.
        const std::wstring wide(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
        const std::string narrow = BestFit(wide);
        bytes.assign(narrow.begin(), narrow.end());
        // A terminator is added when the stored text contained one, so a value the test left
        // unterminated does not gain one here.
        if (wide.find(L'\0') != std::wstring::npos) bytes.push_back(0);
    }
    if (type) *type = valueType;
    *needed = static_cast<DWORD>(bytes.size());
    // Type and needed are already set at this point, so a caller with too small a buffer, or one
    // of size 0, learns how much to bring.
    if (size < bytes.size()) return ERROR_MORE_DATA;
    std::copy(bytes.begin(), bytes.end(), data);
    return ERROR_SUCCESS;
}

}  // namespace

extern "C" {

WINBOOL WINAPI OpenPrinterA(LPSTR name, LPHANDLE handle, LPPRINTER_DEFAULTSA defaults) {
    // The character type follows from the name argument and decides the logged suffix as well as
    // how the texts are converted.
    return OpenPrinterAny(name, handle, defaults);
}
WINBOOL WINAPI OpenPrinterW(LPWSTR name, LPHANDLE handle, LPPRINTER_DEFAULTSW defaults) {
    return OpenPrinterAny(name, handle, defaults);
}

WINBOOL WINAPI ClosePrinter(HANDLE handle) {
    Locked state;
    DWORD error = 0;
    if (state->Enter(CallRecord("ClosePrinter", handle), &error)) return FALSE;
    // Enter comes first, so after an injected failure the handle stays open and still counts in
    // StandInOpenHandleCount.
    return state->CloseHandleValue(handle) ? TRUE : Fail(ERROR_INVALID_HANDLE);
}

WINBOOL WINAPI EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer, DWORD capacity, LPDWORD needed,
                             LPDWORD returned) {
    // The record type is named here while the character type follows from name; both have to be
    // the A kind, or both the W kind as below.
    return EnumPrintersAny<PRINTER_INFO_2A>(flags, name, level, buffer, capacity, needed, returned);
}
WINBOOL WINAPI EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer, DWORD capacity, LPDWORD needed,
                             LPDWORD returned) {
    return EnumPrintersAny<PRINTER_INFO_2W>(flags, name, level, buffer, capacity, needed, returned);
}

WINBOOL WINAPI GetPrinterA(HANDLE handle, DWORD level, LPBYTE buffer, DWORD capacity, LPDWORD needed) {
    return GetPrinterAny<PRINTER_INFO_2A>("GetPrinterA", handle, level, buffer, capacity, needed);
}
WINBOOL WINAPI GetPrinterW(HANDLE handle, DWORD level, LPBYTE buffer, DWORD capacity, LPDWORD needed) {
    return GetPrinterAny<PRINTER_INFO_2W>("GetPrinterW", handle, level, buffer, capacity, needed);
}

WINBOOL WINAPI SetPrinterA(HANDLE handle, DWORD level, LPBYTE data, DWORD command) {
    return SetPrinterAny<PRINTER_INFO_2A>("SetPrinterA", handle, level, data, command);
}
WINBOOL WINAPI SetPrinterW(HANDLE handle, DWORD level, LPBYTE data, DWORD command) {
    return SetPrinterAny<PRINTER_INFO_2W>("SetPrinterW", handle, level, data, command);
}

WINBOOL WINAPI EnumJobsA(HANDLE handle, DWORD firstJob, DWORD jobCount, DWORD level, LPBYTE buffer, DWORD capacity,
                         LPDWORD needed, LPDWORD returned) {
    return EnumJobsAny<JOB_INFO_2A>("EnumJobsA", handle, firstJob, jobCount, level, buffer, capacity, needed, returned);
}
WINBOOL WINAPI EnumJobsW(HANDLE handle, DWORD firstJob, DWORD jobCount, DWORD level, LPBYTE buffer, DWORD capacity,
                         LPDWORD needed, LPDWORD returned) {
    return EnumJobsAny<JOB_INFO_2W>("EnumJobsW", handle, firstJob, jobCount, level, buffer, capacity, needed, returned);
}

WINBOOL WINAPI GetJobA(HANDLE handle, DWORD jobId, DWORD level, LPBYTE buffer, DWORD capacity, LPDWORD needed) {
    // The two record types go in level order, 1 then 2.
    return GetJobAny<JOB_INFO_1A, JOB_INFO_2A>("GetJobA", handle, jobId, level, buffer, capacity, needed);
}
WINBOOL WINAPI GetJobW(HANDLE handle, DWORD jobId, DWORD level, LPBYTE buffer, DWORD capacity, LPDWORD needed) {
    return GetJobAny<JOB_INFO_1W, JOB_INFO_2W>("GetJobW", handle, jobId, level, buffer, capacity, needed);
}

WINBOOL WINAPI SetJobA(HANDLE handle, DWORD jobId, DWORD level, LPBYTE data, DWORD command) {
    return SetJobAny<JOB_INFO_1A, JOB_INFO_2A>("SetJobA", handle, jobId, level, data, command);
}
WINBOOL WINAPI SetJobW(HANDLE handle, DWORD jobId, DWORD level, LPBYTE data, DWORD command) {
    return SetJobAny<JOB_INFO_1W, JOB_INFO_2W>("SetJobW", handle, jobId, level, data, command);
}

WINBOOL WINAPI AddJobA(HANDLE handle, DWORD level, LPBYTE buffer, DWORD capacity, LPDWORD needed) {
    return AddJobAny<ADDJOB_INFO_1A>("AddJobA", handle, level, buffer, capacity, needed);
}
WINBOOL WINAPI AddJobW(HANDLE handle, DWORD level, LPBYTE buffer, DWORD capacity, LPDWORD needed) {
    return AddJobAny<ADDJOB_INFO_1W>("AddJobW", handle, level, buffer, capacity, needed);
}

// Ends what AddJob began: the job stops spooling and stays in the queue.
WINBOOL WINAPI ScheduleJob(HANDLE handle, DWORD jobId) {
    Locked state;
    StandInCall call = CallRecord("ScheduleJob", handle);
    call.jobId = jobId;
    DWORD error = 0;
    if (state->Enter(call, &error)) return FALSE;
    Printer* printer = PrinterOf(*state, handle);
    if (printer == nullptr) return Fail(ERROR_INVALID_HANDLE);
    Job* job = FindJob(*printer, jobId);
    // A second call for the same job fails here, because the first one cleared the mark.
    if (job == nullptr || !job->added) return Fail(ERROR_INVALID_PARAMETER);
    job->added = false;
    job->status &= ~JOB_STATUS_SPOOLING;
    return TRUE;
}

DWORD WINAPI GetPrinterDataExA(HANDLE handle, LPCSTR key, LPCSTR valueName, LPDWORD type, LPBYTE data, DWORD size,
                               LPDWORD needed) {
    return GetPrinterDataExAny(handle, key, valueName, type, data, size, needed);
}
DWORD WINAPI GetPrinterDataExW(HANDLE handle, LPCWSTR key, LPCWSTR valueName, LPDWORD type, LPBYTE data, DWORD size,
                               LPDWORD needed) {
    return GetPrinterDataExAny(handle, key, valueName, type, data, size, needed);
}

}  // extern "C"
