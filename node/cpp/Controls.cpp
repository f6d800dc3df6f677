// The health checks and the controls the monitor sends to a resource or a resource type.
#include "EntryPoints.h"
#include "MonitorCallbacks.h"

#include <cwchar>

namespace cluster {
namespace {

// The new name must be a terminated UTF-16 string inside the buffer the monitor passed.
DWORD SetResourceName(ResourceEntry& entry, const void* inBuffer, DWORD inBufferSize) {
    const auto* name = static_cast<const wchar_t*>(inBuffer);
    const size_t capacity = inBufferSize / sizeof(wchar_t);
    if (name == nullptr || wmemchr(name, L'\0', capacity) == nullptr) return ERROR_INVALID_PARAMETER;
    wchar_t* copy = CopyText(name);
    if (copy == nullptr) {
        const DWORD error = GetLastError();
        Log(entry.monitorHandle, kLogError,
            L"Failed to allocate memory for the new resource name '%1!s!'. Error: %2!u!.\n", name, error);
        return error;
    }
    LocalFree(entry.name);
    entry.name = copy;
    return ERROR_SUCCESS;
}

}  // namespace

BOOL WINAPI CheckIsAlive(RESID resourceId) {
    ResourceEntry* entry = CheckedEntry(resourceId, L"LooksAlive sanity check failed! resid = 0x%1!08x!.\n");
    if (entry == nullptr) return FALSE;
    // The monitor checks while a worker may let go of the handle.
    const HeldService service(*entry);
    const DWORD error = ResUtilVerifyService(service.Handle());
    if (error == ERROR_SUCCESS) return TRUE;
    Log(entry->monitorHandle, kLogError, L"CheckIsAlive: Verification of the '%1!s!' service failed. Error: %2!u!.\n",
        entry->serviceName, error);
    return FALSE;
}

DWORD WINAPI ResourceControl(RESID resourceId, DWORD controlCode, PVOID inBuffer, DWORD inBufferSize,
                             PVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned) {
    // Every answer says how many bytes it wrote: none unless the control filled the buffer.
    if (bytesReturned != nullptr) *bytesReturned = 0;
    ResourceEntry* entry = CheckedEntry(resourceId, L"ResourceControl sanity check failed! resid = 0x%1!08x!.\n");
    if (entry == nullptr) return kErrorResourceNotFound;
    DWORD returned = 0;
    DWORD status = ERROR_INVALID_FUNCTION;
    switch (controlCode) {
    case kControlUnknown:
        status = ERROR_SUCCESS;
        break;
    case kControlGetRequiredDependencies:
        if (entry->buildDependencies != nullptr) status = entry->buildDependencies(outBuffer, outBufferSize, &returned);
        break;
    case kControlSetName:
        status = SetResourceName(*entry, inBuffer, inBufferSize);
        break;
    default:
        break;
    }
    if (bytesReturned != nullptr) *bytesReturned = returned;
    return status;
}

DWORD WINAPI ResourceTypeControl(LPCWSTR resourceTypeName, DWORD controlCode, PVOID inBuffer, DWORD inBufferSize,
                                 PVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned) {
    if (bytesReturned != nullptr) *bytesReturned = 0;
    return ERROR_INVALID_FUNCTION;
}

}  // namespace cluster
