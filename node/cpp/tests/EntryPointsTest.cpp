// Startup, the function table, the entry checks, Open and Close, and the controls, as the
// resource monitor meets them.
#include "ResourceFixture.h"
#include "ServiceProcess.h"

#include "win/RegistryKey.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kAgent[] = L"VelmoraClusteredAgent";
constexpr wchar_t kZtr[] = L"VelmoraClusteredZTR";

using ResourceEntryPoints = ResourceFixture;

// The range must contain 0x100: 0x80 to 0x200 does, 0x100 to 0xFF fails at its upper end and 0x101
// to 0x200 at its lower. The ZTRX row shows that the whole name is compared, not just its
// beginning.
TEST_F(ResourceEntryPoints, StartupAcceptsVersionOneAndItsTypeNamesInAnyCase) {
    struct Case {
        const wchar_t* type;
        DWORD low, high, expected;
    } cases[] = {
        {kAgent, 0x100, 0x100, 0},
        {L"velmoraclusteredztr", 0x100, 0x100, 0},
        {L"VELMORACLUSTEREDAGENT", 0x80, 0x200, 0},
        {kAgent, 0x100, 0xFF, 1306},
        {kZtr, 0x101, 0x200, 1306},
        {L"VelmoraClusteredZTRX", 0x100, 0x100, 5080},
        {L"Print Spooler", 0x100, 0x100, 5080},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, monitor_.Startup(c.type, c.low, c.high)) << c.type;
}

// The last row has a null type and also a range that ends below 0x100. It expects 1306 rather than
// 87, which pins the order of the checks: versions first, then arguments.
TEST_F(ResourceEntryPoints, StartupRefusesMissingArgumentsAfterTheVersions) {
    PCLRES_FUNCTION_TABLE table = nullptr;
    struct Case {
        const wchar_t* type;
        DWORD high;
        PCLRES_FUNCTION_TABLE* out;
        DWORD expected;
    } cases[] = {
        {nullptr, 0x100, &table, 87},
        {kAgent, 0x100, nullptr, 87},
        {nullptr, 0x100, nullptr, 87},
        {nullptr, 0xFF, &table, 1306},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, monitor_.StartupInto(c.type, 0x100, c.high, c.out)) << c.expected;
        // A refused call must not hand out a table, so the pointer stays null through all the
        // rows.
        EXPECT_EQ(nullptr, table);
    }
}

// The names the library exports, read from its export directory.
std::vector<std::string> ExportedNames(HMODULE module) {
    // A module handle is the address where the image is mapped, so the relative addresses in its
    // headers can be added to it directly. In a file read from disk they would first have to be
    // translated through the section table.
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    // Without an export directory the list stays empty; not even the count below is added.
    if (directory.Size == 0) return names;
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const auto* nameOffsets = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.push_back(reinterpret_cast<const char*>(base + nameOffsets[i]));
    // An export by ordinal alone has no entry among the names. Adding the function count to the
    // list makes such an export show up in the comparison too.
    names.push_back("functions: " + std::to_string(exports->NumberOfFunctions));
    return names;
}

TEST_F(ResourceEntryPoints, StartupIsTheOnlyExport) {
    ASSERT_NE(nullptr, monitor_.Library());
    EXPECT_EQ(ExportedNames(monitor_.Library()), (std::vector<std::string>{"Startup", "functions: 1"}));
}

TEST_F(ResourceEntryPoints, FunctionTableIsVersionOneWithoutArbitration) {
    ASSERT_EQ(0u, monitor_.Startup(kAgent));
    // A copy, kept so that the agent's entries can be compared with the ones the second Startup
    // delivers.
    const CLRES_FUNCTION_TABLE agent = monitor_.Table();
    EXPECT_EQ(11 * sizeof(void*), agent.TableSize);  // 88 on x86-64, 44 on x86
    EXPECT_EQ(0x100u, agent.Version);
    EXPECT_EQ(nullptr, agent.V1Functions.Arbitrate);
    EXPECT_EQ(nullptr, agent.V1Functions.Release);
    // One function serves both polls, so a change to either check changes the other as well.
    EXPECT_EQ(agent.V1Functions.LooksAlive, agent.V1Functions.IsAlive);
    for (auto entry : {(void*)agent.V1Functions.Open, (void*)agent.V1Functions.Close, (void*)agent.V1Functions.Online,
                       (void*)agent.V1Functions.Offline, (void*)agent.V1Functions.Terminate,
                       (void*)agent.V1Functions.ResourceControl, (void*)agent.V1Functions.ResourceTypeControl})
        EXPECT_NE(nullptr, entry);
    ASSERT_EQ(0u, monitor_.Startup(kZtr));
    // The type is fixed by which Open the table carries; Online is the same function for both
    // types.
    EXPECT_NE(agent.V1Functions.Open, monitor_.Functions().Open);
    EXPECT_EQ(agent.V1Functions.Online, monitor_.Functions().Online);
}

TEST_F(ResourceEntryPoints, NullIdIsRefusedWithoutALogLine) {
    ASSERT_EQ(0u, monitor_.Startup(kZtr));
    HANDLE event = nullptr;
    // A value other than 0, so that the 0 expected below proves the refused control reset the
    // count.
    DWORD returned = 7;
    EXPECT_EQ(5007u, Entry().Online(nullptr, &event));
    EXPECT_EQ(5007u, Entry().Offline(nullptr));
    EXPECT_EQ(5007u, Entry().ResourceControl(nullptr, 0x01000011, nullptr, 0, nullptr, 0, &returned));
    EXPECT_EQ(0u, returned);
    EXPECT_FALSE(Entry().LooksAlive(nullptr));
    EXPECT_FALSE(Entry().IsAlive(nullptr));
    // Terminate returns nothing; what can be checked is that it comes back and, at the end, that
    // it logged nothing.
    Entry().Terminate(nullptr);
    // Close has no result either and reports through the last error. Clearing that first keeps an
    // earlier 5007 from passing for its answer.
    SetLastError(0);
    Entry().Close(nullptr);
    EXPECT_EQ(5007u, GetLastError());
    EXPECT_TRUE(FakeMonitor::Lines().empty()) << Describe(FakeMonitor::Lines());
}

TEST_F(ResourceEntryPoints, ForeignIdIsRefusedWithTheEntryPointsSanityText) {
    ASSERT_EQ(0u, monitor_.Startup(kAgent));
    // Readable, zero-filled memory, so that the sanity check can look into it and find that it is
    // not an entry. Unlike a null id, such an id must leave a log line.
    struct NotAnEntry {
        void* self = nullptr;
        char rest[64] = {};
    } foreign;
    RESID id = &foreign;
    EXPECT_EQ(5007u, Entry().Online(id, nullptr));
    EXPECT_EQ(5007u, Entry().Offline(id));
    EXPECT_FALSE(Entry().IsAlive(id));
    Entry().Terminate(id);
    // The count pointer is null here: a refusal has to cope with a caller that does not ask for
    // the count.
    EXPECT_EQ(5007u, Entry().ResourceControl(id, 0x01000000, nullptr, 0, nullptr, 0, nullptr));
    Entry().Close(id);
    EXPECT_EQ(5007u, GetLastError());

    wchar_t hex[16];
    // The log text prints the id as eight lower-case hex digits, so on x86-64 only the low 32 bits
    // of the pointer appear. The cast cuts the expected value in the same way.
    wsprintfW(hex, L"0x%08x", static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(id)));
    const std::wstring suffix = std::wstring(L" resid = ") + hex + L".\n";
    // IsAlive was the poll called above, yet the text expected names LooksAlive, since both slots
    // hold the same function.
    for (const wchar_t* start : {L"Online sanity check failed!", L"Offline resource sanity check failed!",
                                 L"LooksAlive sanity check failed!", L"Terminate resource sanity check failed!",
                                 L"ResourceControl sanity check failed!", L"Close resource sanity check failed!"})
        EXPECT_TRUE(FakeMonitor::Logged(start + suffix, 2)) << Describe(FakeMonitor::Lines());
}

TEST_F(ResourceEntryPoints, OpenAndCloseLeaveNothingOpen) {
    // A leftover error that a successful open has to replace with 0.
    SetLastError(99);
    RESID id = OpenResource(kZtr, L"Print Server ZTR");
    ASSERT_NE(nullptr, id);
    EXPECT_EQ(0u, GetLastError());
    // While the resource is open it holds two handles, one from OpenCluster and one from
    // OpenClusterResource.
    EXPECT_EQ(2, StandInClusterOpenHandles());
    Entry().Close(id);
    // The entry was closed directly, so the fixture must not go on naming it.
    opened_ = nullptr;
    EXPECT_EQ(0u, GetLastError());
    EXPECT_TRUE(FakeMonitor::Logged(L"Close request for resource 'Print Server ZTR'.\n", 0))
        << Describe(FakeMonitor::Lines());
}

TEST_F(ResourceEntryPoints, OpenFailsWhenTheClusterOrTheResourceCannotBeOpened) {
    struct Case {
        const char* function;
        DWORD error;
        const wchar_t* text;
    } cases[] = {
        {"OpenCluster", 1722, L"Open: Unable to open the cluster. Error: 1722.\n"},
        {"OpenClusterResource", 5007, L"Open: Unable to open the resource. Error: 5007.\n"},
    };
    ASSERT_EQ(0u, monitor_.Startup(kZtr));
    for (const Case& c : cases) {
        // The records are emptied for each case, so that a line logged by the first cannot satisfy
        // the second.
        FakeMonitor::ClearRecords();
        StandInClusterFailNext(c.function, c.error);
        SetLastError(0);
        EXPECT_EQ(nullptr, Entry().Open(L"Print Server ZTR", resourceKey_.Get(), monitorHandle_)) << c.function;
        EXPECT_EQ(c.error, GetLastError()) << c.function;
        EXPECT_TRUE(FakeMonitor::Logged(c.text, 2)) << Describe(FakeMonitor::Lines());
        // Two lines are expected for one failure: the step that failed, then the general line with
        // the same error.
        EXPECT_TRUE(FakeMonitor::Logged(L"Open: failed with error " + std::to_wstring(c.error) + L".\n", 2));
        // This matters most in the second case: the cluster is already open when opening the
        // resource fails, so Open has to undo its first step.
        EXPECT_EQ(0, StandInClusterOpenHandles()) << c.function << ": the cluster handle was not closed";
    }
}

TEST_F(ResourceEntryPoints, OpenWithoutParametersKeyFailsWithTheRegistryError) {
    ASSERT_EQ(0u, monitor_.Startup(kAgent));
    // A key without a Parameters subkey. Open must fail with the registry's own error, 2 (file not
    // found), and not with a general one.
    win::UniqueKey bare;
    ASSERT_EQ(ERROR_SUCCESS, win::CreateKey(HKEY_CURRENT_USER, L"Software\\VelmoraClusterTests\\Bare", bare));
    RESID id = Entry().Open(L"Agent", bare.Get(), monitorHandle_);
    EXPECT_EQ(nullptr, id);
    EXPECT_EQ(2u, GetLastError());
    EXPECT_TRUE(FakeMonitor::Logged(L"Open: Unable to open Parameters key. Error: 2.\n", 2));
    EXPECT_TRUE(FakeMonitor::Logged(L"Open: failed with error 2.\n", 2));
}

// The bytes of the text with its terminating zero, at two bytes a character: "Print Spooler" has
// 13 characters and so gives 14 * 2 = 28 bytes.
std::vector<unsigned char> Utf16Bytes(const wchar_t* text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    return std::vector<unsigned char>(bytes, bytes + (wcslen(text) + 1) * 2);
}

// Lowest byte first, as Windows stores a DWORD: 28 becomes 1C 00 00 00.
void AppendDword(std::vector<unsigned char>& out, DWORD value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Compares the list byte for byte and then tries the ways a caller can ask for it: without a
// buffer, with one that is a byte short, and with one that has room to spare.
TEST_F(ResourceEntryPoints, RequiredDependencyListsHaveTheirExactBytes) {
    // 4 + 4 + 28 + 4 = 40 bytes. The text's 28 bytes are already a multiple of four, so nothing is
    // filled up before the closing zero DWORD.
    std::vector<unsigned char> agent;
    AppendDword(agent, 0x00040003);
    AppendDword(agent, 28);
    for (unsigned char b : Utf16Bytes(L"Print Spooler")) agent.push_back(b);
    AppendDword(agent, 0);

    // 12 bytes for the first three values, 8 for the next two, 26 of text, 2 of filling and 4 for
    // the closing zero make 52.
    std::vector<unsigned char> ztr;
    AppendDword(ztr, 0x00020002);
    AppendDword(ztr, 4);
    AppendDword(ztr, 1);
    AppendDword(ztr, 0x00040003);
    AppendDword(ztr, 26);
    for (unsigned char b : Utf16Bytes(L"Network Name")) ztr.push_back(b);
    // Two zero bytes bring the 26 bytes of text to 28, so that the next DWORD starts on a multiple
    // of four. The length written above stays 26: it does not count the filling.
    ztr.push_back(0);
    ztr.push_back(0);
    AppendDword(ztr, 0);

    struct Case {
        const wchar_t* type;
        const std::vector<unsigned char>& expected;
    } cases[] = {{kAgent, agent}, {kZtr, ztr}};
    for (const Case& c : cases) {
        RESID id = OpenResource(c.type);
        ASSERT_NE(nullptr, id);
        const DWORD size = static_cast<DWORD>(c.expected.size());
        // Checks the expected lists themselves, so that a slip in building them stops the test
        // before anything is compared with them.
        ASSERT_TRUE(size == 40 || size == 52);

        DWORD returned = 0;
        EXPECT_EQ(0u, Entry().ResourceControl(id, 0x01000011, nullptr, 0, nullptr, 0, &returned));
        EXPECT_EQ(size, returned);

        // Without a buffer only the size is answered, whatever size came with it.
        returned = 0;
        EXPECT_EQ(0u, Entry().ResourceControl(id, 0x01000011, nullptr, 0, nullptr, 100, &returned));
        EXPECT_EQ(size, returned);

        // One byte too few is already too small: the answer is 234 (more data) with the full size,
        // from which a caller can allocate and ask again.
        std::vector<unsigned char> small(size - 1, 0xAA);
        returned = 0;
        EXPECT_EQ(234u, Entry().ResourceControl(id, 0x01000011, nullptr, 0, small.data(), size - 1, &returned));
        EXPECT_EQ(size, returned);

        // Eight bytes more than needed, all 0xAA. The byte just after the list must keep that
        // value, and the count must be the list's size, not the buffer's.
        std::vector<unsigned char> out(size + 8, 0xAA);
        EXPECT_EQ(0u, Entry().ResourceControl(id, 0x01000011, nullptr, 0, out.data(), size + 8, &returned));
        EXPECT_EQ(size, returned);
        EXPECT_EQ(c.expected, std::vector<unsigned char>(out.begin(), out.begin() + size)) << c.type;
        EXPECT_EQ(0xAA, out[size]) << "wrote past the list";

        Entry().Close(id);
        opened_ = nullptr;
    }
}

TEST_F(ResourceEntryPoints, OtherControlsAnswerAsTheMonitorExpects) {
    RESID id = OpenResource(kAgent);
    ASSERT_NE(nullptr, id);
    // Set to 9 before the calls so that a count of 0 is known to have been written by the control.
    DWORD returned = 9;
    EXPECT_EQ(0u, Entry().ResourceControl(id, 0x01000000, nullptr, 0, nullptr, 0, &returned));
    EXPECT_EQ(0u, returned);
    returned = 9;
    // 1 is ERROR_INVALID_FUNCTION, with which a resource library leaves a control to the cluster's
    // default handling.
    EXPECT_EQ(1u, Entry().ResourceControl(id, 0x01000005, nullptr, 0, nullptr, 0, &returned));
    EXPECT_EQ(0u, returned) << "an unhandled control wrote nothing";
    // The first two codes are answered with 0 when sent to a resource; sent to the resource type,
    // they are declined like the third.
    for (DWORD code : {0x01000000u, 0x01000011u, 0x02000005u}) {
        returned = 9;
        EXPECT_EQ(1u, Entry().ResourceTypeControl(kAgent, code, nullptr, 0, nullptr, 0, &returned));
        EXPECT_EQ(0u, returned);
    }
}

TEST_F(ResourceEntryPoints, SetNameReplacesTheNameCloseReports) {
    RESID id = OpenResource(kAgent, L"Old");
    ASSERT_NE(nullptr, id);
    const wchar_t name[] = L"Renamed Agent";
    DWORD returned = 9;
    // The size is in bytes and includes the terminating zero: 14 characters, 28 bytes.
    EXPECT_EQ(0u, Entry().ResourceControl(id, 0x01500026, const_cast<wchar_t*>(name), sizeof name, nullptr, 0, &returned));
    EXPECT_EQ(0u, returned) << "renaming writes nothing back";
    // Six bytes with no zero among them. The control must refuse them with 87, as reading on for
    // the end of the text would leave the buffer.
    const wchar_t unterminated[3] = {L'a', L'b', L'c'};
    EXPECT_EQ(87u, Entry().ResourceControl(id, 0x01500026, const_cast<wchar_t*>(unterminated), sizeof unterminated,
                                           nullptr, 0, nullptr));
    EXPECT_EQ(87u, Entry().ResourceControl(id, 0x01500026, nullptr, 0, nullptr, 0, nullptr));
    Entry().Close(id);
    opened_ = nullptr;
    // The close line shows the new name, so the two refused renames in between did not disturb it.
    EXPECT_TRUE(FakeMonitor::Logged(L"Close request for resource 'Renamed Agent'.\n", 0))
        << Describe(FakeMonitor::Lines());
}

// Which process Terminate may end in a service's place, from the manager's two answers
// around the open of the process (a reused id cannot be shown under Wine, whose manager
// keeps a dead process's id).
TEST(ServiceProcessRule, OnlyAnIdTheManagerReportedBeforeAndAfterTheOpen) {
    const DWORD kSystem = SERVICE_RUNS_IN_SYSTEM_PROCESS;
    struct Answer {
        DWORD state, processId, flags;
    };
    // Each refused row breaks the rule in its own way. With "stopped, id still shown" the ids
    // agree and only the state refuses; with "opened one has ended" both answers agree and only
    // stillRuns refuses. The system process is refused for its flag, not for its low id.
    struct Case {
        const char* what;
        Answer before, after;
        bool stillRuns, expected;
    } cases[] = {
        {"starting, same id", {SERVICE_START_PENDING, 500, 0}, {SERVICE_START_PENDING, 500, 0}, true, true},
        {"started meanwhile, same id", {SERVICE_START_PENDING, 500, 0}, {SERVICE_RUNNING, 500, 0}, true, true},
        {"another process now", {SERVICE_START_PENDING, 500, 0}, {SERVICE_START_PENDING, 604, 0}, true, false},
        {"stopped meanwhile", {SERVICE_RUNNING, 500, 0}, {SERVICE_STOPPED, 0, 0}, true, false},
        {"stopped, id still shown", {SERVICE_RUNNING, 500, 0}, {SERVICE_STOPPED, 500, 0}, true, false},
        {"no process yet", {SERVICE_START_PENDING, 0, 0}, {SERVICE_START_PENDING, 0, 0}, true, false},
        {"opened one has ended", {SERVICE_RUNNING, 500, 0}, {SERVICE_RUNNING, 500, 0}, false, false},
        {"a system process", {SERVICE_RUNNING, 4, kSystem}, {SERVICE_RUNNING, 4, kSystem}, true, false},
    };
    for (const Case& c : cases) {
        // The rule reads only the state, the id and the flags, so the other fields can stay zero.
        // Whether the process still runs is passed in, so no real service or process is needed.
        SERVICE_STATUS_PROCESS before{}, after{};
        before.dwCurrentState = c.before.state;
        before.dwProcessId = c.before.processId;
        before.dwServiceFlags = c.before.flags;
        after.dwCurrentState = c.after.state;
        after.dwProcessId = c.after.processId;
        after.dwServiceFlags = c.after.flags;
        EXPECT_EQ(c.expected, cluster::SameServiceProcess(before, after, c.stillRuns)) << c.what;
    }
}

}  // namespace
