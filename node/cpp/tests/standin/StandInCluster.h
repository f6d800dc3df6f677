// Control surface of the stand-in cluster: which dependencies the resources have, and
// what the library asked of the cluster. Exported by the stand-in clusapi.dll (plain C
// calls, so that the i686 import library needs no decorations); the
// stand-in resutils.dll and the tests call it.
#pragma once

#include <windows.h>

extern "C" {

// Forgets every dependency, counter, injected failure and call.
void StandInClusterReset();
// The next call of the named function ("OpenCluster", "OpenClusterResource") fails with
// this error.
void StandInClusterFailNext(const char* function, DWORD error);
// Every resource then depends on one resource of this class / of this type.
void StandInClusterAddClassDependency(DWORD resourceClass);
void StandInClusterAddTypeDependency(LPCWSTR resourceType);
BOOL StandInClusterHasClassDependency(DWORD resourceClass);
BOOL StandInClusterHasTypeDependency(LPCWSTR resourceType);

// A new resource handle (dependencies found), to be closed with CloseClusterResource.
HANDLE StandInClusterNewResource();
// Cluster and resource handles not closed yet.
LONG StandInClusterOpenHandles();

// From HoldVerify on, ResUtilVerifyService waits with the handle it was given until
// ReleaseVerify (or Reset), and WaitVerifyHeld tells when one waits so.
void StandInClusterHoldVerify();
BOOL StandInClusterWaitVerifyHeld(DWORD timeoutMs);
void StandInClusterReleaseVerify();
// Where ResUtilVerifyService waits.
void StandInClusterVerifyGate();

// Appends "call service" to the call record; the record reads "a;b;c".
void StandInClusterRecordCall(LPCWSTR call, LPCWSTR service);
DWORD StandInClusterCalls(LPWSTR buffer, DWORD characters);

}
