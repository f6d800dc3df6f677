/*
 * Turns the agent library's exports into a table of typed function pointers that the tests call
 * directly. The first call of Natives() fills the table through Load(), which has AgentModule()
 * load the library. Both results sit in function-local statics, so later calls reuse them and a
 * second thread arriving early waits for the first to finish. A library or export that cannot be
 * found aborts the process, so callers need no null checks.
 */
#include "AgentNatives.h"

#include <cstdio>
#include <cstdlib>

namespace agent_test {

namespace {

// Fn is deduced from the table member, so the signature declared there is taken on trust: one that
// differs from the export still compiles and goes wrong at the call.
template <typename Fn>
void Bind(HMODULE module, Fn& function, const char* javaClass, const char* method) {
    // JNI export names join package, class and method with underscores, so the result here ends in
    // Win32Spooler_OpenPrinter, for example. An underscore inside a class or method name would
    // have to be written as _1.
    const std::string name = std::string("Java_com_velmora_printer_win32_") + javaClass + "_" + method;
    function = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name.c_str())));
    if (function == nullptr) {
        std::fprintf(stderr, "%s does not export %s\n", kAgentLibrary, name.c_str());
        std::abort();
    }
}

AgentNatives Load() {
    const HMODULE module = AgentModule();
    AgentNatives n{};
    Bind(module, n.EnumPrinters, "Win32Spooler", "EnumPrinters");
    Bind(module, n.OpenPrinter, "Win32Spooler", "OpenPrinter");
    Bind(module, n.ClosePrinter, "Win32Spooler", "ClosePrinter");
    Bind(module, n.GetPrinter, "Win32Spooler", "GetPrinter");
    Bind(module, n.PausePrinter, "Win32Spooler", "PausePrinter");
    Bind(module, n.ResumePrinter, "Win32Spooler", "ResumePrinter");
    Bind(module, n.PurgePrinter, "Win32Spooler", "PurgePrinter");
    Bind(module, n.EnumJobs, "Win32Spooler", "EnumJobs");
    Bind(module, n.GetJob, "Win32Spooler", "GetJob");
    Bind(module, n.PauseJob, "Win32Spooler", "PauseJob");
    Bind(module, n.ResumeJob, "Win32Spooler", "ResumeJob");
    Bind(module, n.CancelJob, "Win32Spooler", "CancelJob");
    Bind(module, n.SetJobAttributes, "Win32Spooler", "SetJobAttributes");
    Bind(module, n.PositionJob, "Win32Spooler", "PositionJob");
    Bind(module, n.GetSpoolDirectory, "Win32Spooler", "GetSpoolDirectory");
    Bind(module, n.GetDefaultSpoolDirectory, "Win32Spooler", "GetDefaultSpoolDirectory");
    Bind(module, n.AddJob, "Win32Spooler", "AddJob");
    Bind(module, n.ScheduleJob, "Win32Spooler", "ScheduleJob");
    Bind(module, n.IsLocalSpoolerRunning, "Win32Spooler", "IsLocalSpoolerRunning");
    Bind(module, n.RunNativePrinterNotifyThread, "Win32Custom", "RunNativePrinterNotifyThread");
    Bind(module, n.QuitNativePrinterNotifyThread, "Win32Custom", "QuitNativePrinterNotifyThread");
    Bind(module, n.GetUsersInGroup, "Win32Custom", "GetUsersInGroup");
    Bind(module, n.SendWindowsMessage, "Win32Custom", "SendWindowsMessage");
    return n;
}

}  // namespace

HMODULE AgentModule() {
    static const HMODULE module = [] {
        // The handle is kept without a FreeLibrary, because the table's pointers lead into this
        // module.
        const HMODULE loaded = LoadLibraryA(kAgentLibrary);
        if (loaded == nullptr) {
            std::fprintf(stderr, "cannot load %s (error %lu)\n", kAgentLibrary, GetLastError());
            std::abort();
        }
        return loaded;
    }();
    return module;
}

const AgentNatives& Natives() {
    static const AgentNatives natives = Load();
    return natives;
}

}  // namespace agent_test
