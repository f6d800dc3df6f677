// The spooler functions of the stand-in winspool.drv: printers, jobs and server data,
// answered from the state the test filled in, with every call logged.
#include "RecordPacker.h"

#include <algorithm>
#include <cstdio>

using namespace standin;

namespace {

Printer* PrinterOf(State& state, HANDLE handle) {
    const OpenHandle* open = state.FindHandle(handle);
    if (open == nullptr || open->server) return nullptr;
    return state.FindPrinter(open->printer);
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

Job* FindJob(Printer& printer, DWORD jobId, size_t* index = nullptr) {
    for (size_t i = 0; i < printer.jobs.size(); ++i) {
        if (printer.jobs[i].id == jobId) {
            if (index) *index = i;
            return &printer.jobs[i];
        }
    }
    return nullptr;
}

void FillPrinter(RecordPacker& packer, const Printer& printer, PRINTER_INFO_2A& record) {
    record.pServerName = packer.Put(printer.serverName);
    record.pPrinterName = packer.Put(printer.name);
    record.pShareName = packer.Put(printer.shareName);
    record.pPortName = packer.Put(printer.portName);
    record.pDriverName = packer.Put(printer.driverName);
    record.pComment = packer.Put(printer.comment);
    record.pLocation = packer.Put(printer.location);
    record.pDevMode = packer.Put(printer.devMode);
    record.pSepFile = packer.Put(printer.sepFile);
    record.pPrintProcessor = packer.Put(printer.printProcessor);
    record.pDatatype = packer.Put(printer.datatype);
    record.pParameters = packer.Put(printer.parameters);
    record.pSecurityDescriptor = nullptr;
    record.Attributes = printer.attributes;
    record.Priority = printer.priority;
    record.DefaultPriority = printer.defaultPriority;
    record.StartTime = printer.startTime;
    record.UntilTime = printer.untilTime;
    record.Status = printer.status;
    record.cJobs = static_cast<DWORD>(printer.jobs.size());
    record.AveragePPM = printer.averagePPM;
}

void FillJob(RecordPacker& packer, const Printer& printer, const Job& job, size_t index, JOB_INFO_2A& record) {
    record.JobId = job.id;
    record.pPrinterName = packer.Put(printer.name);
    record.pMachineName = packer.Put(job.machine);
    record.pUserName = packer.Put(job.user);
    record.pDocument = packer.Put(job.document);
    record.pNotifyName = packer.Put(job.notifyName);
    record.pDatatype = packer.Put(job.datatype);
    record.pPrintProcessor = packer.Put(job.printProcessor);
    record.pParameters = packer.Put(job.parameters);
    record.pDriverName = packer.Put(job.driverName);
    record.pDevMode = packer.Put(job.devMode);
    record.pStatus = packer.Put(job.statusText);
    record.pSecurityDescriptor = nullptr;
    record.Status = job.status;
    record.Priority = job.priority;
    record.Position = static_cast<DWORD>(index + 1);
    record.StartTime = job.startTime;
    record.UntilTime = job.untilTime;
    record.TotalPages = job.totalPages;
    record.Size = job.size;
    record.Submitted = job.submitted;
    record.Time = job.time;
    record.PagesPrinted = job.pagesPrinted;
}

void FillJob(RecordPacker& packer, const Printer& printer, const Job& job, size_t index, JOB_INFO_1A& record) {
    record.JobId = job.id;
    record.pPrinterName = packer.Put(printer.name);
    record.pMachineName = packer.Put(job.machine);
    record.pUserName = packer.Put(job.user);
    record.pDocument = packer.Put(job.document);
    record.pDatatype = packer.Put(job.datatype);
    record.pStatus = packer.Put(job.statusText);
    record.Status = job.status;
    record.Priority = job.priority;
    record.Position = static_cast<DWORD>(index + 1);
    record.TotalPages = job.totalPages;
    record.PagesPrinted = job.pagesPrinted;
    record.Submitted = job.submitted;
}

bool SameText(const char* given, const Text& stored) {
    if (given == nullptr || !stored) return given == nullptr && !stored;
    return *stored == given;
}

// SetJob at level 2 is meant to change the four attributes only: everything else must
// come back as GetJob gave it.
bool OthersUnchanged(const JOB_INFO_2A& given, const Printer& printer, const Job& job, size_t index) {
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

}  // namespace

extern "C" {

WINBOOL WINAPI OpenPrinterA(LPSTR name, LPHANDLE handle, LPPRINTER_DEFAULTSA defaults) {
    Locked state;
    StandInCall call = CallRecord("OpenPrinterA", nullptr);
    CopyText(call.text1, name, &call.nullMask, 0);
    call.value = defaults ? defaults->DesiredAccess : 0;
    call.count = (defaults == nullptr ? 4 : 0) | (defaults && defaults->pDatatype ? 1 : 0) |
                 (defaults && defaults->pDevMode ? 2 : 0);
    DWORD error = 0;
    if (state->Enter(call, &error)) return FALSE;
    if (handle == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (name == nullptr || state->IsServerName(name)) {
        *handle = state->NewHandle({true, {}});
    } else if (Printer* printer = state->FindPrinter(name)) {
        *handle = state->NewHandle({false, *printer->name});
    } else {
        return Fail(ERROR_INVALID_PRINTER_NAME);
    }
    state->calls.back().handle = reinterpret_cast<unsigned long long>(*handle);
    return TRUE;
}

WINBOOL WINAPI ClosePrinter(HANDLE handle) {
    Locked state;
    DWORD error = 0;
    if (state->Enter(CallRecord("ClosePrinter", handle), &error)) return FALSE;
    return state->CloseHandleValue(handle) ? TRUE : Fail(ERROR_INVALID_HANDLE);
}

WINBOOL WINAPI EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer, DWORD capacity, LPDWORD needed,
                             LPDWORD returned) {
    Locked state;
    StandInCall call = CallRecord("EnumPrintersA", nullptr);
    CopyText(call.text1, name, &call.nullMask, 0);
    call.value = flags;
    call.level = level;
    DWORD error = 0;
    if (state->Enter(call, &error)) return FALSE;
    if (const auto bytes = state->TakeShortAnswer(call.function)) return AnswerShort(*bytes, buffer, capacity, needed, returned);
    *returned = 0;
    if (level != 2) return Fail(ERROR_INVALID_LEVEL);
    if (name != nullptr && !state->IsServerName(name)) return Fail(RPC_S_SERVER_UNAVAILABLE);
    const std::vector<Printer>& printers = state->printers;
    const BOOL packed = PackRecords<PRINTER_INFO_2A>(printers.size(), buffer, capacity, needed,
                                                     [&](RecordPacker& packer, size_t i, PRINTER_INFO_2A& record) {
                                                         FillPrinter(packer, printers[i], record);
                                                     });
    if (packed) *returned = static_cast<DWORD>(printers.size());
    return packed;
}

WINBOOL WINAPI GetPrinterA(HANDLE handle, DWORD level, LPBYTE buffer, DWORD capacity, LPDWORD needed) {
    Locked state;
    StandInCall call = CallRecord("GetPrinterA", handle);
    call.level = level;
    DWORD error = 0;
    if (state->Enter(call, &error)) return FALSE;
    if (const auto bytes = state->TakeShortAnswer(call.function)) return AnswerShort(*bytes, buffer, capacity, needed);
    Printer* printer = PrinterOf(*state, handle);
    if (printer == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (level != 2) return Fail(ERROR_INVALID_LEVEL);
    return PackRecords<PRINTER_INFO_2A>(1, buffer, capacity, needed,
                                        [&](RecordPacker& packer, size_t, PRINTER_INFO_2A& record) {
                                            FillPrinter(packer, *printer, record);
                                        });
}

WINBOOL WINAPI SetPrinterA(HANDLE handle, DWORD level, LPBYTE data, DWORD command) {
    Locked state;
    StandInCall call = CallRecord("SetPrinterA", handle);
    call.level = level;
    call.command = command;
    if (level == 2 && data) call.value = reinterpret_cast<PRINTER_INFO_2A*>(data)->Attributes;
    DWORD error = 0;
    if (state->Enter(call, &error)) return FALSE;
    Printer* printer = PrinterOf(*state, handle);
    if (printer == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (level == 0) {
        switch (command) {
        case PRINTER_CONTROL_PAUSE: printer->status |= PRINTER_STATUS_PAUSED; return TRUE;
        case PRINTER_CONTROL_RESUME: printer->status &= ~PRINTER_STATUS_PAUSED; return TRUE;
        case PRINTER_CONTROL_PURGE: printer->jobs.clear(); return TRUE;
        default: return Fail(ERROR_INVALID_PARAMETER);
        }
    }
    if (level == 2 && data != nullptr && command == 0) {
        printer->attributes = reinterpret_cast<PRINTER_INFO_2A*>(data)->Attributes;
        return TRUE;
    }
    return Fail(ERROR_INVALID_PARAMETER);
}

WINBOOL WINAPI EnumJobsA(HANDLE handle, DWORD firstJob, DWORD jobCount, DWORD level, LPBYTE buffer, DWORD capacity,
                         LPDWORD needed, LPDWORD returned) {
    Locked state;
    StandInCall call = CallRecord("EnumJobsA", handle);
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
    const size_t first = std::min<size_t>(firstJob, printer->jobs.size());
    const size_t count = std::min<size_t>(jobCount, printer->jobs.size() - first);
    const BOOL packed = PackRecords<JOB_INFO_2A>(count, buffer, capacity, needed,
                                                 [&](RecordPacker& packer, size_t i, JOB_INFO_2A& record) {
                                                     FillJob(packer, *printer, printer->jobs[first + i], first + i,
                                                             record);
                                                 });
    if (packed) *returned = static_cast<DWORD>(count);
    return packed;
}

WINBOOL WINAPI GetJobA(HANDLE handle, DWORD jobId, DWORD level, LPBYTE buffer, DWORD capacity, LPDWORD needed) {
    Locked state;
    StandInCall call = CallRecord("GetJobA", handle);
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
        return PackRecords<JOB_INFO_1A>(1, buffer, capacity, needed,
                                        [&](RecordPacker& packer, size_t, JOB_INFO_1A& record) {
                                            FillJob(packer, *printer, *job, index, record);
                                        });
    }
    if (level == 2) {
        return PackRecords<JOB_INFO_2A>(1, buffer, capacity, needed,
                                        [&](RecordPacker& packer, size_t, JOB_INFO_2A& record) {
                                            FillJob(packer, *printer, *job, index, record);
                                        });
    }
    return Fail(ERROR_INVALID_LEVEL);
}

WINBOOL WINAPI SetJobA(HANDLE handle, DWORD jobId, DWORD level, LPBYTE data, DWORD command) {
    Locked state;
    StandInCall call = CallRecord("SetJobA", handle);
    call.level = level;
    call.command = command;
    call.jobId = jobId;
    Printer* printer = PrinterOf(*state, handle);
    size_t index = 0;
    Job* job = printer ? FindJob(*printer, jobId, &index) : nullptr;
    if (level == 1 && data) call.value = reinterpret_cast<JOB_INFO_1A*>(data)->Position;
    if (level == 2 && data) {
        const auto* given = reinterpret_cast<JOB_INFO_2A*>(data);
        call.value = given->TotalPages;
        CopyText(call.text1, given->pMachineName, &call.nullMask, 0);
        CopyText(call.text2, given->pUserName, &call.nullMask, 1);
        CopyText(call.text3, given->pDocument, &call.nullMask, 2);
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
        case JOB_CONTROL_DELETE: printer->jobs.erase(printer->jobs.begin() + static_cast<long>(index)); return TRUE;
        default: return Fail(ERROR_INVALID_PARAMETER);
        }
    }
    if (command != 0 || data == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (level == 1) {
        const DWORD position = reinterpret_cast<JOB_INFO_1A*>(data)->Position;
        if (position == 0 || position > printer->jobs.size()) return Fail(ERROR_INVALID_PARAMETER);
        Job moved = *job;
        printer->jobs.erase(printer->jobs.begin() + static_cast<long>(index));
        printer->jobs.insert(printer->jobs.begin() + static_cast<long>(position - 1), moved);
        return TRUE;
    }
    if (level == 2) {
        const auto* given = reinterpret_cast<JOB_INFO_2A*>(data);
        job->machine = TextOf(given->pMachineName);
        job->user = TextOf(given->pUserName);
        job->document = TextOf(given->pDocument);
        job->totalPages = given->TotalPages;
        return TRUE;
    }
    return Fail(ERROR_INVALID_LEVEL);
}

WINBOOL WINAPI AddJobA(HANDLE handle, DWORD level, LPBYTE buffer, DWORD capacity, LPDWORD needed) {
    Locked state;
    StandInCall call = CallRecord("AddJobA", handle);
    call.level = level;
    call.value = capacity;
    DWORD error = 0;
    if (state->Enter(call, &error)) return FALSE;
    if (const auto bytes = state->TakeShortAnswer(call.function)) return AnswerShort(*bytes, buffer, capacity, needed);
    Printer* printer = PrinterOf(*state, handle);
    if (printer == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (level != 1) return Fail(ERROR_INVALID_LEVEL);
    const DWORD jobId = state->nextJobId;
    char path[MAX_PATH];
    std::snprintf(path, sizeof path, "C:\\windows\\system32\\spool\\PRINTERS\\%05lu.SPL",
                  static_cast<unsigned long>(jobId));
    const BOOL packed = PackRecords<ADDJOB_INFO_1A>(1, buffer, capacity, needed,
                                                    [&](RecordPacker& packer, size_t, ADDJOB_INFO_1A& record) {
                                                        record.Path = packer.Put(Text(path));
                                                        record.JobId = jobId;
                                                    });
    if (!packed) return FALSE;
    ++state->nextJobId;
    Job job;
    job.id = jobId;
    job.status = JOB_STATUS_SPOOLING;
    job.added = true;
    job.spoolFile = path;
    GetSystemTime(&job.submitted);
    printer->jobs.push_back(job);
    return TRUE;
}

WINBOOL WINAPI ScheduleJob(HANDLE handle, DWORD jobId) {
    Locked state;
    StandInCall call = CallRecord("ScheduleJob", handle);
    call.jobId = jobId;
    DWORD error = 0;
    if (state->Enter(call, &error)) return FALSE;
    Printer* printer = PrinterOf(*state, handle);
    if (printer == nullptr) return Fail(ERROR_INVALID_HANDLE);
    Job* job = FindJob(*printer, jobId);
    if (job == nullptr || !job->added) return Fail(ERROR_INVALID_PARAMETER);
    job->added = false;
    job->status &= ~JOB_STATUS_SPOOLING;
    return TRUE;
}

DWORD WINAPI GetPrinterDataExA(HANDLE handle, LPCSTR key, LPCSTR valueName, LPDWORD type, LPBYTE data, DWORD size,
                               LPDWORD needed) {
    Locked state;
    StandInCall call = CallRecord("GetPrinterDataExA", handle);
    CopyText(call.text1, key, &call.nullMask, 0);
    CopyText(call.text2, valueName, &call.nullMask, 1);
    call.value = size;
    DWORD error = 0;
    if (state->Enter(call, &error)) return error;
    const OpenHandle* open = state->FindHandle(handle);
    if (open == nullptr) return ERROR_INVALID_HANDLE;
    if (!open->server || valueName == nullptr) return ERROR_FILE_NOT_FOUND;
    const auto found = state->serverData.find(valueName);
    if (found == state->serverData.end()) return ERROR_FILE_NOT_FOUND;
    const auto& [valueType, bytes] = found->second;
    if (type) *type = valueType;
    *needed = static_cast<DWORD>(bytes.size());
    if (size < bytes.size()) return ERROR_MORE_DATA;
    std::copy(bytes.begin(), bytes.end(), data);
    return ERROR_SUCCESS;
}

}  // extern "C"
