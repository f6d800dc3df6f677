#include "ResourceFixture.h"

#include "win/RegistryKey.h"

namespace {
constexpr wchar_t kResourceKeyPath[] = L"Software\\VelmoraClusterTests\\Resource";
}

void ResourceFixture::SetUp() {
    FakeMonitor::ClearRecords();
    StandInClusterReset();
    ASSERT_EQ(ERROR_SUCCESS, win::CreateKey(HKEY_CURRENT_USER, std::wstring(kResourceKeyPath) + L"\\Parameters",
                                            resourceKey_));
    // Reuses the same holder for the parent key, since Open is given the resource key and not its
    // Parameters subkey.
    ASSERT_EQ(ERROR_SUCCESS, win::OpenKey(HKEY_CURRENT_USER, kResourceKeyPath, KEY_ALL_ACCESS, resourceKey_));
}

void ResourceFixture::TearDown() {
    // Closed before the count below, so handles the resource releases on closing are not reported.
    if (opened_ != nullptr) Entry().Close(opened_);
    EXPECT_EQ(0, StandInClusterOpenHandles()) << "cluster handles left open";
}

RESID ResourceFixture::OpenResource(const wchar_t* type, const wchar_t* name) {
    EXPECT_EQ(ERROR_SUCCESS, monitor_.Startup(type));
    opened_ = Entry().Open(name, resourceKey_.Get(), monitorHandle_);
    EXPECT_NE(nullptr, opened_) << Describe(FakeMonitor::Lines());
    return opened_;
}

std::wstring ResourceFixture::Calls() const {
    wchar_t buffer[4096];
    StandInClusterCalls(buffer, 4096);
    return buffer;
}
