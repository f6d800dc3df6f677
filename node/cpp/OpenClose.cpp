// Open and Close: one entry per resource, with the handles it needs for its life.
#include "DependencyLists.h"
#include "EntryPoints.h"
#include "MonitorCallbacks.h"
#include "ServiceManager.h"

namespace cluster {
namespace {

// The service that each resource type controls; OpenResource copies the name into the entry for
// the later requests.
constexpr wchar_t kAgentService[] = L"Velmora4_Remote";
constexpr wchar_t kZtrService[] = L"Velmora4";

// Also takes an entry that OpenResource filled only in part: members not yet set are null and are
// skipped, and LocalFree accepts null. No worker may be using the entry any more.
void FreeEntry(ResourceEntry* entry) {
    if (entry->parametersKey != nullptr) ClusterRegCloseKey(entry->parametersKey);
    if (entry->cluster != nullptr) CloseCluster(entry->cluster);
    if (entry->resource != nullptr) CloseClusterResource(entry->resource);
    ReleaseService(*entry);
    LocalFree(entry->name);
    LocalFree(entry->serviceName);
    // CheckedEntry compares this member with the id, so clearing it withdraws the entry's validity
    // before its memory is given back.
    entry->self = nullptr;
    LocalFree(entry);
}

// The service-side preparations only log their failures: the resource can still be
// opened, and Online repeats them.
void PrepareService(const wchar_t* serviceName, RESOURCE_HANDLE resourceHandle) {
    DWORD error = ERROR_SUCCESS;
    SC_HANDLE manager = SharedServiceManager(error);
    if (manager == nullptr) {
        Log(resourceHandle, kLogError, L"Failed to open Service Control Manager. Error: %1!u!.\n", error);
    } else {
        SC_HANDLE service = nullptr;
        error = ResUtilSetResourceServiceStartParameters(serviceName, manager, &service, LogEventCallback(),
                                                         resourceHandle);
        // The handle served only this call; Online obtains its own. It is closed before the error
        // is looked at, since the two are independent.
        if (service != nullptr) CloseServiceHandle(service);
        if (error != ERROR_SUCCESS) {
            Log(resourceHandle, kLogError,
                L"Failed to set the service start parameters for the '%1!s!' service. Error: %2!u!.\n",
                serviceName, error);
        }
    }
    // Runs even when the steps above failed, so that the service is not left running before Online
    // is asked for.
    error = ResUtilStopResourceService(serviceName);
    if (error != ERROR_SUCCESS) {
        Log(resourceHandle, kLogError, L"Failed to stop the '%1!s!' service. Error: %2!u!.\n", serviceName, error);
    }
}

// The failing step's text, then the common one; the error becomes the last error.
RESID FailOpen(ResourceEntry* entry, HKEY parametersKey, RESOURCE_HANDLE resourceHandle, const wchar_t* text,
               DWORD error) {
    // `text` must carry exactly one numeric insert, the error.
    Log(resourceHandle, kLogError, text, error);
    Log(resourceHandle, kLogError, L"Open: failed with error %1!u!.\n", error);
    // An entry owns its Parameters key and FreeEntry closes it; the key is closed separately only
    // while no entry exists yet.
    if (entry != nullptr) {
        FreeEntry(entry);
    } else if (parametersKey != nullptr) {
        ClusterRegCloseKey(parametersKey);
    }
    // Set last, because the logging and closing above may change the last error.
    SetLastError(error);
    return nullptr;
}

// Builds the entry step by step. Each failure hands what exists so far to FailOpen, which releases
// it and answers null.
RESID OpenResource(LPCWSTR resourceName, HKEY resourceKey, RESOURCE_HANDLE resourceHandle,
                   const wchar_t* serviceName, DependencyBuilder builder) {
    PrepareService(serviceName, resourceHandle);

    HKEY parametersKey = nullptr;
    // The registry call returns its error directly, so the status is passed on instead of the last
    // error.
    LONG status = ClusterRegOpenKey(resourceKey, L"Parameters", KEY_ALL_ACCESS, &parametersKey);
    if (status != ERROR_SUCCESS) {
        return FailOpen(nullptr, nullptr, resourceHandle, L"Open: Unable to open Parameters key. Error: %1!u!.\n",
                        static_cast<DWORD>(status));
    }
    // LPTR zeroes the block, and later code depends on it: FreeEntry recognises unset handles by
    // null, the zeroed lock is a valid SRWLOCK, and no service or process is recorded.
    auto* entry = static_cast<ResourceEntry*>(LocalAlloc(LPTR, sizeof(ResourceEntry)));
    if (entry == nullptr) {
        // As in the later failures, GetLastError is evaluated as an argument, before FailOpen logs
        // or frees anything that could overwrite it.
        return FailOpen(nullptr, parametersKey, resourceHandle,
                        L"Open: Unable to allocate resource entry structure. Error: %1!u!.\n", GetLastError());
    }
    entry->self = entry;
    entry->monitorHandle = resourceHandle;
    // From here on the entry owns the key, which is why the failures below pass null for it.
    entry->parametersKey = parametersKey;
    entry->buildDependencies = builder;
    // A copy, so that the entry does not depend on how long the caller keeps its string.
    entry->name = CopyText(resourceName);
    if (entry->name == nullptr) {
        return FailOpen(entry, nullptr, resourceHandle,
                        L"Open: Unable to allocate the resource name buffer. Error: %1!u!.\n", GetLastError());
    }
    entry->serviceName = CopyText(serviceName);
    if (entry->serviceName == nullptr) {
        return FailOpen(entry, nullptr, resourceHandle,
                        L"Open: Unable to allocate the service name buffer. Error: %1!u!.\n", GetLastError());
    }
    // A null name opens the cluster that this machine belongs to.
    entry->cluster = OpenCluster(nullptr);
    if (entry->cluster == nullptr) {
        return FailOpen(entry, nullptr, resourceHandle, L"Open: Unable to open the cluster. Error: %1!u!.\n",
                        GetLastError());
    }
    entry->resource = OpenClusterResource(entry->cluster, resourceName);
    if (entry->resource == nullptr) {
        return FailOpen(entry, nullptr, resourceHandle, L"Open: Unable to open the resource. Error: %1!u!.\n",
                        GetLastError());
    }
    // Clears what a tolerated failure in PrepareService may have left, so that a successful open
    // does not look like an error.
    SetLastError(ERROR_SUCCESS);
    return entry;
}

}  // namespace

// The two types differ only in the service name and the dependency builder; everything else is
// shared.
RESID WINAPI OpenAgent(LPCWSTR resourceName, HKEY resourceKey, RESOURCE_HANDLE resourceHandle) {
    return OpenResource(resourceName, resourceKey, resourceHandle, kAgentService, BuildAgentDependencies);
}

RESID WINAPI OpenZtr(LPCWSTR resourceName, HKEY resourceKey, RESOURCE_HANDLE resourceHandle) {
    return OpenResource(resourceName, resourceKey, resourceHandle, kZtrService, BuildZtrDependencies);
}

VOID WINAPI Close(RESID resourceId) {
    if (resourceId == nullptr) {
        SetLastError(kErrorResourceNotFound);
        return;
    }
    ResourceEntry* entry = CheckedEntry(resourceId, L"Close resource sanity check failed! resid = 0x%1!08x!.\n");
    // Close has no return value, so the last error is the only way to tell the caller that the id
    // was refused.
    if (entry == nullptr) {
        SetLastError(kErrorResourceNotFound);
        return;
    }
    if (entry->name != nullptr) {
        Log(entry->monitorHandle, kLogInformation, L"Close request for resource '%1!s!'.\n", entry->name);
    } else {
        Log(entry->monitorHandle, kLogInformation, L"Close request for resource with resid 0x%1!08x!.\n",
            IdForLog(resourceId));
    }
    // A worker still running would go on using the entry after it is freed.
    StopWorker(*entry);
    FreeEntry(entry);
    SetLastError(ERROR_SUCCESS);
}

}  // namespace cluster
