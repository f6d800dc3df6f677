// Control surface of the stand-in cluster: which dependencies the resources have, and
// what the library asked of the cluster. Exported by the stand-in clusapi.dll; the
// stand-in resutils.dll and the tests call it.
#pragma once

#include <windows.h>

extern "C" {

// Forgets every dependency, counter and call.
void WINAPI StandInClusterReset();
// Every resource then depends on one resource of this class / of this type.
void WINAPI StandInClusterAddClassDependency(DWORD resourceClass);
void WINAPI StandInClusterAddTypeDependency(LPCWSTR resourceType);
BOOL WINAPI StandInClusterHasClassDependency(DWORD resourceClass);
BOOL WINAPI StandInClusterHasTypeDependency(LPCWSTR resourceType);

// A new resource handle (dependencies found), to be closed with CloseClusterResource.
HANDLE WINAPI StandInClusterNewResource();
// Cluster and resource handles not closed yet.
LONG WINAPI StandInClusterOpenHandles();

// Appends "call service" to the call record; the record reads "a;b;c".
void WINAPI StandInClusterRecordCall(LPCWSTR call, LPCWSTR service);
DWORD WINAPI StandInClusterCalls(LPWSTR buffer, DWORD characters);

}
