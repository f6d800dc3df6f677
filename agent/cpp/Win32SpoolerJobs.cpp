// Win32Spooler natives on print jobs: listing and reading them, job control, attribute
// and position changes, and spooling a new job through AddJob and ScheduleJob.
#include "JniSupport.h"
#include "PrintJobXMLBuilder.h"
#include "PrinterHandleTable.h"
#include "SpoolerBuffer.h"

#include <algorithm>
#include <string>

namespace agent {
namespace {

// The most characters AddJob returns, counting the job id and the colon before the path.
constexpr size_t kAddJobResultChars = 511;
// Used for the fetch and for the size check after it, so a short answer reads like a failed call,
// with ERROR_INVALID_DATA as its number.
constexpr const char* kGetJobInfoFailed = "Failed to get info for print job #%ld (Win32 error %lu)";

// Builds the function that turns a Win32 error into this job's failure once the error is known.
// The format must take the job id as %ld first and the error as %lu second, which the casts below
// match. Only the pointer is captured, so the text must outlive the returned function, as a
// literal does.
auto JobFailure(const char* format, jint jobId) {
    return [format, jobId](DWORD error) {
        return NativeFailure::Format(80, format, static_cast<long>(jobId), static_cast<unsigned long>(error));
    };
}

// The job's level-N record with its texts as the spooler holds them (what SetJob gets
// back must be the same texts, not look-alikes), or nothing when the job is gone and goneIsSilent says so.
std::optional<SpoolerBuffer> FetchJob(HANDLE printer, jint jobId, DWORD level, bool goneIsSilent) {
    // With 0 as the silent error the fetch never returns nothing, so a caller passing false may
    // dereference the result unchecked. With true, the silence covers only the size query: a job
    // that disappears before the second call is reported.
    return FetchFromSpooler(
        [&](BYTE* bytes, DWORD size, DWORD* needed) {
            return GetJobW(printer, static_cast<DWORD>(jobId), level, bytes, size, needed);
        },
        JobFailure(kGetJobInfoFailed, jobId), goneIsSilent ? ERROR_INVALID_PARAMETER : 0);
}

// One SetJobW call; ERROR_INVALID_PARAMETER means the job is gone, which is no error.
void ChangeJob(HANDLE printer, jint jobId, DWORD level, void* record, DWORD command, const char* format) {
    // Serves two kinds of call: level 0 with no record and a control command, or a level 1 or 2
    // record with command 0. The level must match the record's type, since the void pointer hides
    // a mismatch from the compiler.
    if (SetJobW(printer, static_cast<DWORD>(jobId), level, static_cast<BYTE*>(record), command)) return;
    // Read at once, before another call can replace the thread's last error.
    const DWORD error = GetLastError();
    if (error != ERROR_INVALID_PARAMETER) throw JobFailure(format, jobId)(error);
}

std::string JobSummaryXML(const SpoolerList<JOB_INFO_2W>& jobs) {
    XMLBuilder xml;
    xml.StartElement("PrintJobs");
    // For an empty list begin and end are both null, so the loop is skipped and an empty PrintJobs
    // element results.
    for (const JOB_INFO_2W& job : jobs) {
        xml.StartElement("PrintJob");
        xml.NumberElement("JobID", job.JobId);
        xml.NumberElement("Status", job.Status);
        xml.TextElement("StatusDesc", job.pStatus);
        xml.EndElement("PrintJob");
    }
    xml.EndElement("PrintJobs");
    return xml.GetXML();
}

}  // namespace
}  // namespace agent

using namespace agent;

extern "C" {

JNIEXPORT jstring JNICALL Java_com_velmora_printer_win32_Win32Spooler_EnumJobs(JNIEnv* env, jclass, jint handle) {
    return RunNative<jstring>(env, "Unexpected error occurred in EnumJobs!", nullptr, [&]() -> jstring {
        const HANDLE printer = PrinterFor(handle);
        const SpoolerBuffer info =
            FetchPrinterInfo(printer, Win32Failure("Failed to get the print job count (Win32 error %lu)"));
        // EnumJobsW wants a maximum number of jobs, so the printer's current count is read first.
        // If it is 3 and a fourth job arrives before the enumeration, one of the four is left out
        // of this listing.
        const DWORD jobCount = info.Records<PRINTER_INFO_2W>()->cJobs;
        const SpoolerList<JOB_INFO_2W> jobs = FetchList<JOB_INFO_2W>(
            [&](BYTE* bytes, DWORD size, DWORD* needed, DWORD* count) {
                return EnumJobsW(printer, 0, jobCount, 2, bytes, size, needed, count);
            },
            Win32Failure("Failed to enumerate print jobs (Win32 error %lu)"));
        return NewJavaString(env, JobSummaryXML(jobs));
    });
}

JNIEXPORT jstring JNICALL Java_com_velmora_printer_win32_Win32Spooler_GetJob(JNIEnv* env, jclass, jint handle,
                                                                               jint jobId, jboolean lookupHostName,
                                                                               jboolean lookupAddress) {
    return RunNative<jstring>(env, "Unexpected error occurred in GetJob!", nullptr, [&]() -> jstring {
        std::optional<SpoolerBuffer> buffer = FetchJob(PrinterFor(handle), jobId, 2, true);
        if (!buffer) return nullptr;  // the job has finished or was deleted
        // SingleRecord checks the size, not the type, so JOB_INFO_2W has to go with the level 2
        // asked for above. The record's texts lie in buffer, which must outlive AppendJob.
        const JOB_INFO_2W* job = SingleRecord<JOB_INFO_2W>(*buffer, JobFailure(kGetJobInfoFailed, jobId));
        PrintJobXMLBuilder xml;
        xml.AppendJob(*job, lookupHostName == JNI_TRUE, lookupAddress == JNI_TRUE);
        return NewJavaString(env, xml.GetXML());
    });
}

JNIEXPORT void JNICALL Java_com_velmora_printer_win32_Win32Spooler_PauseJob(JNIEnv* env, jclass, jint handle,
                                                                             jint jobId) {
    RunNative(env, nullptr, [&] {
        // For a job already gone ChangeJob returns quietly, so the caller cannot tell that from a
        // successful pause.
        ChangeJob(PrinterFor(handle), jobId, 0, nullptr, JOB_CONTROL_PAUSE,
               "Failed to pause print job #%ld (Win32 error %lu)");
    });
}

JNIEXPORT void JNICALL Java_com_velmora_printer_win32_Win32Spooler_ResumeJob(JNIEnv* env, jclass, jint handle,
                                                                              jint jobId) {
    RunNative(env, nullptr, [&] {
        ChangeJob(PrinterFor(handle), jobId, 0, nullptr, JOB_CONTROL_RESUME,
               "Failed to resume print job #%ld (Win32 error %lu)");
    });
}

JNIEXPORT void JNICALL Java_com_velmora_printer_win32_Win32Spooler_CancelJob(JNIEnv* env, jclass, jint handle,
                                                                              jint jobId) {
    RunNative(env, "Unexpected error occurred in CancelJob!", [&] {
        // Cancelling again, or cancelling a job that has just finished, raises no error once the
        // spooler no longer knows the id.
        ChangeJob(PrinterFor(handle), jobId, 0, nullptr, JOB_CONTROL_CANCEL,
               "Failed to cancel print job #%ld (Win32 error %lu)");
    });
}

JNIEXPORT void JNICALL Java_com_velmora_printer_win32_Win32Spooler_SetJobAttributes(
    JNIEnv* env, jclass, jint handle, jint jobId, jstring machineName, jstring userName, jstring document,
    jint totalPages) {
    RunNative(env, "Unexpected error occurred in SetJobAttributes!", [&] {
        const HANDLE printer = PrinterFor(handle);
        // The record is fetched first because SetJobW takes a full one: fields not replaced below
        // go back as they were read. Passing false makes a job already gone an error here, while
        // PositionJob ignores it; if the job goes after the fetch, ChangeJob ignores that.
        std::optional<SpoolerBuffer> buffer = FetchJob(printer, jobId, 2, false);
        JOB_INFO_2W* job = SingleRecord<JOB_INFO_2W>(*buffer, JobFailure(kGetJobInfoFailed, jobId));

        std::optional<std::wstring> machine = ReadCheckedWideArgument(env, machineName, "machine name");
        std::optional<std::wstring> user = ReadCheckedWideArgument(env, userName, "user name");
        std::optional<std::wstring> title = ReadCheckedWideArgument(env, document, "document name");
        // The record only borrows these strings, so machine, user and title must stay alive and
        // unchanged until ChangeJob returns. The texts they replace lie in buffer, which still
        // owns that memory.
        job->pMachineName = OrNullMutable(machine);
        job->pUserName = OrNullMutable(user);
        job->pDocument = OrNullMutable(title);
        job->TotalPages = static_cast<DWORD>(totalPages);
        ChangeJob(printer, jobId, 2, job, 0, "Failed to set print job #%ld's attributes (Win32 error %lu)");
    });
}

JNIEXPORT void JNICALL Java_com_velmora_printer_win32_Win32Spooler_PositionJob(JNIEnv* env, jclass, jint handle,
                                                                                jint jobId, jint position) {
    RunNative(env, "Unexpected error occurred in PositionJob!", [&] {
        const HANDLE printer = PrinterFor(handle);
        // Level 1 is enough, being the smaller record that has a Position; the same level must be
        // used when it is sent back.
        std::optional<SpoolerBuffer> buffer = FetchJob(printer, jobId, 1, true);
        if (!buffer) return;
        JOB_INFO_1W* job = SingleRecord<JOB_INFO_1W>(*buffer, JobFailure(kGetJobInfoFailed, jobId));
        job->Position = static_cast<DWORD>(position);
        ChangeJob(printer, jobId, 1, job, 0, "Failed to position print job #%ld (Win32 error %lu)");
    });
}

JNIEXPORT jstring JNICALL Java_com_velmora_printer_win32_Win32Spooler_AddJob(JNIEnv* env, jclass, jint handle) {
    return RunNative<jstring>(env, "Unexpected error occurred in AddJob!", nullptr, [&]() -> jstring {
        const HANDLE printer = PrinterFor(handle);
        // The error is printed in hexadecimal here, unlike in the other messages: 1801 appears as
        // 709.
        const auto failure = [](DWORD error) {
            return NativeFailure::Format(1024, "Could not start a print job spooling!  Win32 error %lx",
                                         static_cast<unsigned long>(error));
        };
        // The first call only learns the size; a failure shows in the second.
        DWORD needed = 0;
        AddJobW(printer, 1, nullptr, 0, &needed);
        // If no size was learnt, the buffer stays null with size 0, and either the second call or
        // SingleRecord's size check turns that into the failure.
        SpoolerBuffer buffer(needed != 0 ? AllocateSpoolerBytes(needed) : nullptr, needed);
        if (!AddJobW(printer, 1, buffer.Bytes(), needed, &needed)) throw failure(GetLastError());
        const ADDJOB_INFO_1W* job = SingleRecord<ADDJOB_INFO_1W>(buffer, failure);

        // The spool file's path as the spooler holds it: the Java side writes the job
        // into that file, and a look-alike path would be another file.
        std::wstring result = std::to_wstring(static_cast<long>(job->JobId)) + L":";
        // The path can contain a colon itself, so only the first one separates: job 12 gives "12:"
        // and then the path, or "12:" alone when there is none.
        if (job->Path) result += job->Path;
        // The minimum keeps resize from padding a short result with zeros. The limit covers the
        // prefix too: after "12:" there is room for 508 path characters.
        result.resize(std::min<size_t>(result.size(), kAddJobResultChars));
        return NewJavaString(env, result);
    });
}

JNIEXPORT jint JNICALL Java_com_velmora_printer_win32_Win32Spooler_ScheduleJob(JNIEnv* env, jclass, jint handle,
                                                                                 jint jobId) {
    return RunNative<jint>(env, "Unexpected error occurred in ScheduleJob!", JNI_FALSE, [&]() -> jint {
        // Comes last, with the id from AddJob, once the job's data is in the spool file. A refusal
        // by the spooler is returned as JNI_FALSE and its error number is not passed on.
        return ScheduleJob(PrinterFor(handle), static_cast<DWORD>(jobId)) ? JNI_TRUE : JNI_FALSE;
    });
}

}  // extern "C"
