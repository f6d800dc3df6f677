// Runs one monitor with prepare set on a stand-in printer and prints what it saw, for
// the per-Windows-version test: Wine reports the version chosen for this program's file
// name, so each version runs as its own copy of this program.
//   agent_prepare_probe <printer attributes, hex>
// Output lines: "version M.m", one "setprinter level=L attributes=0xA" per SetPrinterW,
// "callbacks N", "pending <exception or none>", "violations N".
#include "MonitorThread.h"
#include "SpoolerFixture.h"

#include <cstdio>
#include <cstdlib>

using namespace agent_test;

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const DWORD attributes = std::strtoul(argv[1], nullptr, 16);
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    std::printf("version %lu.%lu\n", version.dwMajorVersion, version.dwMinorVersion);

    StandInReset();
    AddStandInPrinter({"Lab Laser 1", attributes});
    jni_harness::FakeEnv env;
    const jint handle = env.Call(Natives().OpenPrinter, env.CallerClass(), env.String("Lab Laser 1"));
    if (handle == 0) return 3;

    MonitorThread::Setup setup;
    setup.prepare = JNI_TRUE;
    MonitorThread monitor(handle, setup);
    if (!StandInWaitForActiveHooks("Lab Laser 1", 1, 30000)) return 4;
    env.Call(Natives().QuitNativePrinterNotifyThread, env.CallerClass(), handle);
    if (!monitor.Join()) return 5;

    for (const StandInCall& call : CallsTo("SetPrinterW")) {
        std::printf("setprinter level=%lu attributes=0x%lx\n", call.level, call.value);
    }
    std::printf("callbacks %zu\n", monitor.Calls().size());
    std::printf("pending %s\n", monitor.Pending() ? monitor.Pending()->className.c_str() : "none");
    std::printf("violations %zu\n", jni_harness::TakeViolations().size());
    return 0;
}
