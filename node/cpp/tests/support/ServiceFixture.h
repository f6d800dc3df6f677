// Resources over the library's two services registered in Wine's service control manager
// and played by the test service program; both services are removed after each case.
#pragma once

#include "ResourceFixture.h"
#include "TestServices.h"

#include <string>

class ResourceServices : public ResourceFixture {
protected:
    static constexpr wchar_t kAgentType[] = L"VelmoraClusteredAgent";
    static constexpr wchar_t kZtrType[] = L"VelmoraClusteredZTR";
    // How long a worker may take to report the end of its request.
    static constexpr DWORD kWorkerMs = 15000;

    void TearDown() override;

    // A ZTR resource with all it needs, over the service in `mode`.
    RESID ZtrResource(const wchar_t* mode);
    RESID AgentResource(const wchar_t* mode);

    // Online through the monitor: pending at once, then the worker's final report (its
    // state, 0 when none came).
    DWORD BringOnline(RESID id);

    static bool Logged(const wchar_t* text, DWORD level) { return FakeMonitor::Logged(text, level); }
    static bool WaitForLine(const wchar_t* text, DWORD level, DWORD timeoutMs);
    // How often `text` was logged.
    static long Count(const wchar_t* text);
    // The service's process, opened to wait for its end.
    static win::UniqueHandle ServiceProcess(const wchar_t* name, DWORD* processId);
    // Waits until the service's handler has received `count` controls.
    static bool WaitForControls(const wchar_t* name, size_t count, DWORD timeoutMs);
};
