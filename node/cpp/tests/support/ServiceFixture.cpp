/*
 * Builds resources over real test services and waits for what the library does with them. A case
 * first installs a service and opens its resource, then brings it online and polls the monitor's
 * records or the service's controls every 20 ms.
 */
#include "ServiceFixture.h"

#include <algorithm>

void ResourceServices::TearDown() {
    // The resource is closed first, while its service is still registered.
    ResourceFixture::TearDown();
    testservices::Remove(testservices::kZtr);
    testservices::Remove(testservices::kAgent);
}

RESID ResourceServices::ZtrResource(const wchar_t* mode) {
    // The service and the dependencies are in place before the resource is opened.
    testservices::Install(testservices::kZtr, mode);
    StandInClusterAddClassDependency(1);
    StandInClusterAddTypeDependency(L"Network Name");
    return OpenResource(kZtrType);
}

RESID ResourceServices::AgentResource(const wchar_t* mode) {
    testservices::Install(testservices::kAgent, mode);
    StandInClusterAddTypeDependency(L"Print Spooler");
    return OpenResource(kAgentType);
}

// Returns the first online or failed report in the record, whatever its handle, so a second call
// in one case needs ClearRecords before it.
DWORD ResourceServices::BringOnline(RESID id) {
    EXPECT_EQ(997u, Entry().Online(id, nullptr));
    const ULONGLONG started = GetTickCount64();
    while (GetTickCount64() - started < kWorkerMs) {
        for (const StatusReport& report : FakeMonitor::Reports())
            if (report.state == kStateOnline || report.state == kStateFailed) return report.state;
        Sleep(20);
    }
    return 0;
}

bool ResourceServices::WaitForLine(const wchar_t* text, DWORD level, DWORD timeoutMs) {
    const ULONGLONG started = GetTickCount64();
    while (!FakeMonitor::Logged(text, level)) {
        if (GetTickCount64() - started > timeoutMs) return false;
        Sleep(20);
    }
    return true;
}

long ResourceServices::Count(const wchar_t* text) {
    const auto lines = FakeMonitor::Lines();
    return static_cast<long>(
        std::count_if(lines.begin(), lines.end(), [&](const LogLine& line) { return line.text == text; }));
}

win::UniqueHandle ResourceServices::ServiceProcess(const wchar_t* name, DWORD* processId) {
    // State leaves the id untouched when the query fails, so the caller sets it to 0 beforehand.
    testservices::State(name, processId);
    return win::UniqueHandle(*processId != 0 ? OpenProcess(SYNCHRONIZE, FALSE, *processId) : nullptr);
}

bool ResourceServices::WaitForControls(const wchar_t* name, size_t count, DWORD timeoutMs) {
    const ULONGLONG started = GetTickCount64();
    // The count covers all controls since Install, not just new ones.
    while (testservices::Controls(name).size() < count) {
        if (GetTickCount64() - started > timeoutMs) return false;
        Sleep(20);
    }
    return true;
}
