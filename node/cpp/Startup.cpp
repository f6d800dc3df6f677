// The library's one export: the function table of a resource type.
#include "EntryPoints.h"
#include "MonitorCallbacks.h"
#include "ServiceManager.h"

namespace cluster {
namespace {

// The values follow the member order of CLRES_V1_FUNCTIONS. CheckIsAlive fills both LooksAlive and
// IsAlive, and the two nulls are Arbitrate and Release. Only Open differs between the two resource
// types.
constexpr CLRES_V1_FUNCTIONS EntryPointsWith(POPEN_ROUTINE open) {
    return {open,     Close,   Online,  Offline,        Terminate, CheckIsAlive, CheckIsAlive,
            nullptr,  nullptr, ResourceControl, ResourceTypeControl};
}

// Static, because Startup hands out the table's address and the monitor calls through it after
// Startup has returned.
CLRES_FUNCTION_TABLE agentTable{sizeof(CLRES_V1_FUNCTIONS), kResourceInterfaceVersion, EntryPointsWith(OpenAgent)};
CLRES_FUNCTION_TABLE ztrTable{sizeof(CLRES_V1_FUNCTIONS), kResourceInterfaceVersion, EntryPointsWith(OpenZtr)};

}  // namespace
}  // namespace cluster

extern "C" DWORD WINAPI Startup(LPCWSTR resourceType, DWORD minVersionSupported, DWORD maxVersionSupported,
                               PSET_RESOURCE_STATUS_ROUTINE setResourceStatus, PLOG_EVENT_ROUTINE logEvent,
                               PCLRES_FUNCTION_TABLE* functionTable) {
    // The one version offered must lie inside the caller's range, both ends included. This comes
    // before the argument checks, so a null type with an unsuitable range still gets the revision
    // error.
    if (minVersionSupported > kResourceInterfaceVersion || maxVersionSupported < kResourceInterfaceVersion)
        return kErrorRevisionMismatch;
    if (resourceType == nullptr || functionTable == nullptr) return ERROR_INVALID_PARAMETER;
    if (_wcsicmp(resourceType, L"VelmoraClusteredAgent") == 0) {
        *functionTable = &cluster::agentTable;
    } else if (_wcsicmp(resourceType, L"VelmoraClusteredZTR") == 0) {
        *functionTable = &cluster::ztrTable;
    } else {
        return kErrorInvalidResourceType;
    }
    // Reached only once a table was chosen: a refused Startup leaves the stored callbacks as they
    // were.
    cluster::StoreCallbacks(setResourceStatus, logEvent);
    return ERROR_SUCCESS;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        // Only on FreeLibrary: at process exit other threads are gone mid-way and the
        // handle goes with the process.
        cluster::CloseSharedServiceManager();
    }
    return TRUE;
}
