// The resource monitor's entry points, as the function tables list them.
#pragma once

#include "ClusterApi.h"
#include "ResourceEntry.h"

namespace cluster {

// The returned id is the address of a new entry, or null with the cause left as the last error.
RESID WINAPI OpenAgent(LPCWSTR resourceName, HKEY resourceKey, RESOURCE_HANDLE resourceHandle);
RESID WINAPI OpenZtr(LPCWSTR resourceName, HKEY resourceKey, RESOURCE_HANDLE resourceHandle);
// Ends a running worker before it frees the entry, so the id is dead afterwards.
VOID WINAPI Close(RESID resourceId);
// Like Offline, answers ERROR_IO_PENDING once a worker has the request; the outcome follows
// through ReportStatus.
DWORD WINAPI Online(RESID resourceId, LPHANDLE eventHandle);
DWORD WINAPI Offline(RESID resourceId);
VOID WINAPI Terminate(RESID resourceId);
BOOL WINAPI CheckIsAlive(RESID resourceId);
DWORD WINAPI ResourceControl(RESID resourceId, DWORD controlCode, PVOID inBuffer, DWORD inBufferSize,
                             PVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned);
DWORD WINAPI ResourceTypeControl(LPCWSTR resourceTypeName, DWORD controlCode, PVOID inBuffer,
                                 DWORD inBufferSize, PVOID outBuffer, DWORD outBufferSize,
                                 LPDWORD bytesReturned);

}  // namespace cluster
