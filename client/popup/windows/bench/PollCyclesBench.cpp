// Runs the web client's controller for a number of poll cycles against a server and
// reports the process's private bytes, handle count and CPU time at two points.
//   vlpoll_bench <server-url> <ca-file> <cycles> <early-cycle>
#include "VLPopupController.h"

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Ignores each notification, so the figures hold the controller's own work and no listener cost.
class SilentListener : public IVLPopupListener {
public:
    bool IsExiting() override { return false; }
    void OnNewJobs() override {}
    void OnPageChanged() override {}
    void OnQuit() override {}
};

// cpuSeconds is the total since the process started, so only the difference between two samples
// describes the cycles between them.
struct Sample {
    unsigned cycle;
    SIZE_T committedBytes;
    DWORD handles;
    double cpuSeconds;
};

// Wine answers GetProcessHandleCount with 0: count the valid handle values instead.
DWORD CountHandles() {
    DWORD count = 0;
    // Handle values are multiples of 4, so the loop tries 4 to 0xFFFC, 16,383 candidates, and
    // counts those the system recognises.
    for (UINT_PTR value = 4; value < 0x10000; value += 4) {
        DWORD flags;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

Sample Take(unsigned cycle) {
    PROCESS_MEMORY_COUNTERS memory{};
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    const DWORD handles = CountHandles();
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    // A FILETIME holds 100-nanosecond ticks in two 32-bit halves, so 25,000,000 ticks are 2.5
    // seconds. The cast widens the high half before the shift, which would otherwise exceed its
    // width.
    auto seconds = [](const FILETIME& t) {
        return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
    };
    return {cycle, memory.PagefileUsage, handles, seconds(kernel) + seconds(user)};
}

// Checks every 5 ms, so the count may already be past the target on return; main therefore reads
// it again for each sample.
void WaitForCycles(VLPopupController& controller, unsigned cycles) {
    while (controller.GetCycleCount() < cycles) Sleep(5);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: vlpoll_bench <server-url> <ca-file> <cycles> <early-cycle>\n");
        return 2;
    }
    const unsigned cycles = strtoul(argv[3], nullptr, 10);
    const unsigned early = strtoul(argv[4], nullptr, 10);

    VLPopupController controller;
    if (controller.StartWinSock() != 0) return 1;
    SilentListener listener;
    controller.SetListener(&listener);
    // With 1 ms between polls the run is not spent waiting out the normal interval. It is set,
    // like the server and trust file, before Start.
    controller.SetPollIntervalMsForTesting(1);
    controller.GetModel().SetServer(argv[1]);
    controller.GetModel().SetTrustFile(argv[2]);
    controller.Start();

    WaitForCycles(controller, early);
    const Sample first = Take(controller.GetCycleCount());
    WaitForCycles(controller, cycles);
    const Sample last = Take(controller.GetCycleCount());
    // Comes after both samples, so unregistering is not part of the figures.
    controller.Unregister();

    for (const Sample& s : {first, last}) {
        printf("cycle %u: committed (private) bytes %lu, handles %lu, cpu %.3f s\n", s.cycle,
               static_cast<unsigned long>(s.committedBytes), static_cast<unsigned long>(s.handles), s.cpuSeconds);
    }
    // With 1.2 s at cycle 100 and 3.2 s at cycle 1100 this prints 2.00 ms. The divisor needs the
    // second sample at a later cycle, so cycles should be well above early-cycle.
    printf("cpu per cycle between them: %.2f ms\n",
           1000.0 * (last.cpuSeconds - first.cpuSeconds) / (last.cycle - first.cycle));
    return 0;
}
