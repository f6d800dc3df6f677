// The library as a JVM finds it: its export directory name and exactly the JNI names
// of the natives it implements, nothing else (no load hook).
#include "AgentNatives.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using agent_test::AgentModule;

TEST(Exports, ExactlyTheNativeMethods) {
    // The handle of a loaded module is its base address. The offsets in the headers and in the
    // export directory count from there, so each is added to base.
    const auto* base = reinterpret_cast<const BYTE*>(AgentModule());
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // Zero means that there is no export directory. The test must stop then, or the next lines
    // would read the module's header as one.
    ASSERT_NE(entry.VirtualAddress, 0u);
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    EXPECT_STREQ(reinterpret_cast<const char*>(base + exports->Name), "Agent-x86-64.dll");

    std::set<std::string> names;
    const auto* nameTable = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    // The name table holds offsets of the strings, not pointers.
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) names.insert(reinterpret_cast<const char*>(base + nameTable[i]));

    std::set<std::string> expected;
    for (const char* method :
         {"EnumPrinters", "OpenPrinter", "ClosePrinter", "GetPrinter", "PausePrinter", "ResumePrinter", "PurgePrinter",
          "EnumJobs", "GetJob", "PauseJob", "ResumeJob", "CancelJob", "SetJobAttributes", "PositionJob",
          "GetSpoolDirectory", "GetDefaultSpoolDirectory", "AddJob", "ScheduleJob", "IsLocalSpoolerRunning"}) {
        expected.insert(std::string("Java_com_velmora_printer_win32_Win32Spooler_") + method);
    }
    for (const char* method :
         {"RunNativePrinterNotifyThread", "QuitNativePrinterNotifyThread", "GetUsersInGroup", "SendWindowsMessage"}) {
        expected.insert(std::string("Java_com_velmora_printer_win32_Win32Custom_") + method);
    }
    // Comparing whole sets catches a missing native as well as an extra export.
    EXPECT_EQ(names, expected);
    // An export by ordinal alone has no name and would escape the set comparison, so the function
    // count must also be 23.
    EXPECT_EQ(exports->NumberOfFunctions, expected.size());
}
