// Benchmark: EnumJobs XML for a queue of many jobs from the stand-in spooler, through the
// exported native and a fake JNI environment.
//   agent_enumjobs_bench <jobs> [rounds]
// Prints one line: jobs, median time of a call, the native's peak heap use during a call
// (its allocations counted through its own import table), and the XML length.
#include "AgentNatives.h"
#include "FakeJni.h"
#include "ImportSlots.h"
#include "SpoolerFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace agent_test;

namespace {

// Heap use of the bridge: its C runtime calls are routed through these counters.
size_t heapNow = 0;
size_t heapPeak = 0;
// The C runtime's own functions. The counters call through these pointers, so main must fill them
// before it routes any call.
void* (*realMalloc)(size_t);
void* (*realCalloc)(size_t, size_t);
void* (*realRealloc)(void*, size_t);
void (*realFree)(void*);

// Keeps the bytes now held and the highest value since main last zeroed both. The counters have no
// lock, so the figures hold only while the bridge allocates on one thread.
void Count(size_t added, size_t removed) {
    heapNow = heapNow + added - removed;
    heapPeak = std::max(heapPeak, heapNow);
}
void* CountedMalloc(size_t size) {
    void* block = realMalloc(size);
    // The size comes from the heap and not from the request, so that CountedFree, which knows only
    // the pointer, later subtracts the same amount.
    if (block) Count(_msize(block), 0);
    return block;
}
void* CountedCalloc(size_t count, size_t size) {
    void* block = realCalloc(count, size);
    if (block) Count(_msize(block), 0);
    return block;
}
void* CountedRealloc(void* old, size_t size) {
    // Asked before the call, because the old block may be gone after it. If the reallocation
    // fails, the old block lives on and its count stays.
    const size_t before = old ? _msize(old) : 0;
    void* block = realRealloc(old, size);
    if (block) Count(_msize(block), before);
    return block;
}
void CountedFree(void* block) {
    // The size has to be read while the block still exists.
    if (block) Count(0, _msize(block));
    realFree(block);
}

// Patches only the given module's import slots for msvcrt.dll, so what the benchmark itself
// allocates is not counted. A name that matches none of the four keeps its slot.
void RouteHeapCalls(HMODULE module) {
    testing_support::ForEachImportSlot(module, "msvcrt.dll", [](const char* name, void** slot) {
        void* replacement = nullptr;
        if (!std::strcmp(name, "malloc")) replacement = reinterpret_cast<void*>(&CountedMalloc);
        if (!std::strcmp(name, "calloc")) replacement = reinterpret_cast<void*>(&CountedCalloc);
        if (!std::strcmp(name, "realloc")) replacement = reinterpret_cast<void*>(&CountedRealloc);
        if (!std::strcmp(name, "free")) replacement = reinterpret_cast<void*>(&CountedFree);
        if (replacement) testing_support::ReplaceImportSlot(slot, replacement);
    });
}

// Gives the jobs differing texts and sizes, so that the XML is not one record repeated. Every
// third job, from job 0 on, is paused with a status text in angle brackets, which makes the escape
// expand it.
void FillQueue(const char* printer, int jobs) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_ORIENTATION | DM_COPIES | DM_COLOR;
    mode.dmOrientation = DMORIENT_PORTRAIT;
    mode.dmCopies = 1;
    mode.dmColor = DMCOLOR_MONOCHROME;
    for (int i = 0; i < jobs; ++i) {
        char machine[32], user[64], document[64];
        std::snprintf(machine, sizeof machine, "\\\\LAB-PC%04d", i % 200);
        // Job 1000, for example, becomes student01000 with 4 and 0 as the last two numbers.
        std::snprintf(user, sizeof user, "student%05d (10.20.%d.%d)", i, (i / 250) % 250, i % 250);
        std::snprintf(document, sizeof document, "Assignment %d - final draft.pdf", i);
        JOB_INFO_2W job{};
        job.pMachineName = Text(machine);
        job.pUserName = Text(user);
        job.pDocument = Text(document);
        job.pDatatype = Text("NT EMF 1.008");
        job.pPrintProcessor = Text("winprint");
        job.pDriverName = Text("HP Universal Printing PCL 6");
        job.pStatus = Text(i % 3 == 0 ? "Paused by <release station>" : nullptr);
        job.Status = i % 3 == 0 ? JOB_STATUS_PAUSED : 0;
        job.Priority = 1;
        job.TotalPages = 1 + i % 40;
        job.Size = 20000 + i;
        job.Submitted = SYSTEMTIME{2024, 3, 2, 5, 8, 7, 9, 0};
        job.pDevMode = &mode;
        StandInAddJob(Text(printer), &job);
    }
}

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // The counter difference divided by ticks per second gives seconds, and the factor 1000 makes
    // them milliseconds.
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
    const int jobs = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    HMODULE msvcrt = GetModuleHandleA("msvcrt.dll");
    const auto entry = [msvcrt](const char* name) { return reinterpret_cast<void*>(GetProcAddress(msvcrt, name)); };
    // Fetched before RouteHeapCalls, since from then on a bridge allocation goes through these
    // pointers and would crash on a null one.
    realMalloc = reinterpret_cast<void* (*)(size_t)>(entry("malloc"));
    realCalloc = reinterpret_cast<void* (*)(size_t, size_t)>(entry("calloc"));
    realRealloc = reinterpret_cast<void* (*)(void*, size_t)>(entry("realloc"));
    realFree = reinterpret_cast<void (*)(void*)>(entry("free"));
    const AgentNatives& natives = Natives();
    RouteHeapCalls(AgentModule());

    StandInReset();
    AddStandInPrinter({"Lab Laser 1"});
    FillQueue("Lab Laser 1", jobs);

    jni_harness::FakeEnv env;
    // Opened once, outside the timed part, so that the figures cover EnumJobs alone.
    const jint handle = env.Call(natives.OpenPrinter, env.CallerClass(), env.String("Lab Laser 1"));
    size_t xmlChars = 0;
    std::vector<double> times;
    size_t peak = 0;
    // With the default of five rounds the loop makes six calls, and five of them count.
    for (int round = 0; round <= rounds; ++round) {  // round 0 warms up
        // Zeroed for each round, so the peak is what one call adds and not what earlier rounds
        // still hold.
        heapNow = 0;
        heapPeak = 0;
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        jstring xml = env.Call(natives.EnumJobs, env.CallerClass(), handle);
        QueryPerformanceCounter(&end);
        if (xml == nullptr) {
            std::fprintf(stderr, "EnumJobs failed\n");
            return 1;
        }
        xmlChars = env.Text(xml)->size();
        if (round > 0) {
            times.push_back(Milliseconds(start, end));
            peak = std::max(peak, heapPeak);
        }
    }
    std::sort(times.begin(), times.end());
    // Of five times this takes the third; of an even number, the upper of the two in the middle.
    const double median = times[times.size() / 2];
    // A median of 50 ms for 10000 jobs, for example, prints as 5.00 us_per_job.
    std::printf("jobs=%d median_ms=%.2f heap_peak_kb=%.0f xml_chars=%zu us_per_job=%.2f heap_bytes_per_job=%.0f\n",
                jobs, median, peak / 1024.0, xmlChars, 1000.0 * median / jobs, static_cast<double>(peak) / jobs);
    // Broken JNI rules fail the run even though its figures are already printed.
    return jni_harness::TakeViolations().empty() ? 0 : 1;
}
