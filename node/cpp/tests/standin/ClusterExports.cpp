// A test-only clusapi.dll: cluster and resource handles are counted tokens, the cluster
// database keys are keys of the test's own registry.
#include "ClusterApi.h"
#include "StandInCluster.h"

#include "win/CriticalSection.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace {

// Guards the sets, the call text and the failures, which tests and the library's workers use from
// different threads. The handle count relies on interlocked operations instead, and the events
// need no lock.
win::CriticalSection section;
std::set<DWORD> classes;
std::set<std::wstring> types;
std::wstring calls;
std::map<std::string, DWORD> failures;
LONG openHandles = 0;
// ResUtilVerifyService's gate: open unless a test holds it.
HANDLE verifyHeld = CreateEventW(nullptr, TRUE, FALSE, nullptr);
// Both events are manual-reset: once opened, the gate lets every waiter through and stays open
// until the next hold.
HANDLE verifyOpen = CreateEventW(nullptr, TRUE, TRUE, nullptr);
// A gate that nobody opens lets the check go on after this long.
constexpr DWORD kVerifyHeldMs = 60000;

// Only the address matters, as a handle value that is unique while the token lives.
struct Token {
    int tag;
};

HANDLE NewToken() {
    InterlockedIncrement(&openHandles);
    return reinterpret_cast<HANDLE>(new Token{0x5eed});
}

// A handle that is not null must be a live token from NewToken, because it is deleted here. The
// count is back at 0 once each token has been closed.
BOOL CloseToken(void* handle) {
    if (handle == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete static_cast<Token*>(handle);
    InterlockedDecrement(&openHandles);
    return TRUE;
}

// True (with the error as the last error) when the test asked the call to fail once.
bool FailsNow(const char* function) {
    // The entry is erased as it is used: after StandInClusterFailNext("OpenCluster", 5) the next
    // OpenCluster returns null with last error 5, and the one after it succeeds.
    win::Lock lock(section);
    const auto failure = failures.find(function);
    if (failure == failures.end()) return false;
    SetLastError(failure->second);
    failures.erase(failure);
    return true;
}

}  // namespace

extern "C" {

HCLUSTER WINAPI OpenCluster(LPCWSTR clusterName) {
    if (FailsNow("OpenCluster")) return nullptr;
    return reinterpret_cast<HCLUSTER>(NewToken());
}
BOOL WINAPI CloseCluster(HCLUSTER cluster) { return CloseToken(cluster); }

HRESOURCE WINAPI OpenClusterResource(HCLUSTER cluster, LPCWSTR resourceName) {
    // A requested failure is taken before the arguments are checked, so a call with bad arguments
    // uses it up too.
    if (FailsNow("OpenClusterResource")) return nullptr;
    if (cluster == nullptr || resourceName == nullptr || *resourceName == L'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return reinterpret_cast<HRESOURCE>(NewToken());
}
BOOL WINAPI CloseClusterResource(HRESOURCE resource) { return CloseToken(resource); }

LONG WINAPI ClusterRegOpenKey(HKEY key, LPCWSTR subKey, REGSAM desired, PHKEY result) {
    return RegOpenKeyExW(key, subKey, 0, desired, result);
}
LONG WINAPI ClusterRegCloseKey(HKEY key) { return RegCloseKey(key); }

// Opening the gate frees a check that is still held. The handle count is left alone, so leaks stay
// visible across resets.
void StandInClusterReset() {
    win::Lock lock(section);
    classes.clear();
    types.clear();
    calls.clear();
    failures.clear();
    SetEvent(verifyOpen);
}

void StandInClusterHoldVerify() {
    // The old signal is cleared before the gate closes. In the other order a check could arrive in
    // between and signal, and this reset would lose it.
    ResetEvent(verifyHeld);
    ResetEvent(verifyOpen);
}

BOOL StandInClusterWaitVerifyHeld(DWORD timeoutMs) { return WaitForSingleObject(verifyHeld, timeoutMs) == WAIT_OBJECT_0; }

void StandInClusterReleaseVerify() { SetEvent(verifyOpen); }

void StandInClusterVerifyGate() {
    // An open gate is passed without signalling. Otherwise the waiting test is told first, and the
    // result of the timed wait is ignored, so the check goes on either way.
    if (WaitForSingleObject(verifyOpen, 0) == WAIT_OBJECT_0) return;
    SetEvent(verifyHeld);
    WaitForSingleObject(verifyOpen, kVerifyHeldMs);
}

void StandInClusterFailNext(const char* function, DWORD error) {
    win::Lock lock(section);
    failures[function] = error;
}

void StandInClusterAddClassDependency(DWORD resourceClass) {
    win::Lock lock(section);
    classes.insert(resourceClass);
}

void StandInClusterAddTypeDependency(LPCWSTR resourceType) {
    win::Lock lock(section);
    types.insert(resourceType);
}

BOOL StandInClusterHasClassDependency(DWORD resourceClass) {
    win::Lock lock(section);
    return classes.count(resourceClass) != 0;
}

BOOL StandInClusterHasTypeDependency(LPCWSTR resourceType) {
    win::Lock lock(section);
    return types.count(resourceType) != 0;
}

HANDLE StandInClusterNewResource() { return NewToken(); }
LONG StandInClusterOpenHandles() { return openHandles; }

// Calls are joined in order, as in "SetEnvironment A;RemoveEnvironment A".
void StandInClusterRecordCall(LPCWSTR call, LPCWSTR service) {
    win::Lock lock(section);
    if (!calls.empty()) calls += L';';
    calls += call;
    calls += L' ';
    calls += service;
}

DWORD StandInClusterCalls(LPWSTR buffer, DWORD characters) {
    win::Lock lock(section);
    // Zero characters asks for the size, terminator included, and must be handled before the
    // subtraction below, which would wrap. Otherwise the text is cut to fit and the count excludes
    // the terminator: 10 characters into a buffer of 4 copy 3 and return 3.
    if (characters == 0) return static_cast<DWORD>(calls.size() + 1);
    const size_t n = std::min<size_t>(calls.size(), characters - 1);
    calls.copy(buffer, n);
    buffer[n] = L'\0';
    return static_cast<DWORD>(n);
}

}  // extern "C"
