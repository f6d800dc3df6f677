// A fake monitor with the library's type loaded, a clean stand-in cluster, and a resource
// key with its Parameters subkey in the test registry.
#pragma once

#include "CaseWatchdog.h"
#include "FakeMonitor.h"
#include "StandInCluster.h"

#include "win/Handle.h"

#include <gtest/gtest.h>

#include <string>

class ResourceFixture : public ::testing::Test {
protected:
    // A case that takes longer has hung.
    static constexpr DWORD kCaseLimitMs = 60000;

    void SetUp() override;
    void TearDown() override;

    // Loads the type and opens one resource of it; the monitor handle is `monitorHandle`.
    RESID OpenResource(const wchar_t* type, const wchar_t* name = L"Resource A");
    const CLRES_V1_FUNCTIONS& Entry() const { return monitor_.Functions(); }
    std::wstring Calls() const;

    // First in, last out: it also watches the fixture's own set-up and tear-down.
    CaseWatchdog watchdog_{kCaseLimitMs};
    FakeMonitor monitor_;
    win::UniqueKey resourceKey_;
    RESOURCE_HANDLE monitorHandle_ = reinterpret_cast<RESOURCE_HANDLE>(0x4d0);
    RESID opened_ = nullptr;
};
