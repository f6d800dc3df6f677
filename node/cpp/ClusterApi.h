// The failover-cluster calls this library makes and the resource monitor's interface it
// implements. The platform's own cluster and resource-utility headers cannot be included
// together, so the few declarations needed live here, with the platform's names and
// calling conventions.
#pragma once

#include <windows.h>
#include <winsvc.h>

extern "C" {

// Pointers to structs that are never defined: the handles cannot be looked into, and passing a
// cluster where a resource is wanted does not compile.
typedef struct _HCLUSTER* HCLUSTER;
typedef struct _HRESOURCE* HRESOURCE;
// What Open answers and the monitor hands back in every later call about that resource; the
// library alone knows what it points to.
typedef PVOID RESID;
typedef HANDLE RESOURCE_HANDLE;

// These numbers go to the monitor as they are, in RESOURCE_STATUS, so they must not be renumbered.
enum ResourceState : DWORD {
    kStateOnline = 2,
    kStateOffline = 3,
    kStateFailed = 4,
    kStateOnlinePending = 129,
    kStateOfflinePending = 130,
};

enum LogLevel : DWORD { kLogInformation = 0, kLogError = 2 };

// Read by the monitor in its own process code, so the order and size of the fields are fixed.
typedef struct RESOURCE_STATUS {
    DWORD ResourceState;
    DWORD CheckPoint;
    DWORD WaitHint;
    HANDLE EventHandle;
} RESOURCE_STATUS, *PRESOURCE_STATUS;

// The handle is the one the monitor gave to Open, not the RESID that Open answered.
typedef DWORD(WINAPI* PSET_RESOURCE_STATUS_ROUTINE)(RESOURCE_HANDLE resourceHandle, PRESOURCE_STATUS status);
// Variadic, hence the caller-cleans convention whatever the declaration elsewhere says.
typedef VOID (*PLOG_EVENT_ROUTINE)(RESOURCE_HANDLE resourceHandle, DWORD level, LPCWSTR format, ...);

// A null RESID tells the monitor that the open failed, with the reason in the last error.
typedef RESID(WINAPI* POPEN_ROUTINE)(LPCWSTR resourceName, HKEY resourceKey, RESOURCE_HANDLE resourceHandle);
typedef VOID(WINAPI* PCLOSE_ROUTINE)(RESID resourceId);
// ERROR_IO_PENDING means that the work goes on in another thread, which reports the final state
// through the status routine.
typedef DWORD(WINAPI* PONLINE_ROUTINE)(RESID resourceId, LPHANDLE eventHandle);
typedef DWORD(WINAPI* POFFLINE_ROUTINE)(RESID resourceId);
typedef VOID(WINAPI* PTERMINATE_ROUTINE)(RESID resourceId);
typedef BOOL(WINAPI* PIS_ALIVE_ROUTINE)(RESID resourceId);
// Arbitrate and Release concern resources that can act as the quorum; others leave both entries
// null.
typedef DWORD(WINAPI* PARBITRATE_ROUTINE)(RESID resourceId, PVOID quorumLossCallback);
typedef DWORD(WINAPI* PRELEASE_ROUTINE)(RESID resourceId);
typedef DWORD(WINAPI* PRESOURCE_CONTROL_ROUTINE)(RESID resourceId, DWORD controlCode, PVOID inBuffer,
                                                 DWORD inBufferSize, PVOID outBuffer, DWORD outBufferSize,
                                                 LPDWORD bytesReturned);
// Takes a type name in place of a RESID, because it can be asked when no resource of the type is
// open.
typedef DWORD(WINAPI* PRESOURCE_TYPE_CONTROL_ROUTINE)(LPCWSTR resourceTypeName, DWORD controlCode,
                                                      PVOID inBuffer, DWORD inBufferSize, PVOID outBuffer,
                                                      DWORD outBufferSize, LPDWORD bytesReturned);

// The monitor calls through this table by position, so the order is part of the interface. Several
// entries share a signature (Close and Terminate, Offline and Release, LooksAlive and IsAlive), so
// the compiler would not notice if two of them were swapped.
typedef struct CLRES_V1_FUNCTIONS {
    POPEN_ROUTINE Open;
    PCLOSE_ROUTINE Close;
    PONLINE_ROUTINE Online;
    POFFLINE_ROUTINE Offline;
    PTERMINATE_ROUTINE Terminate;
    PIS_ALIVE_ROUTINE LooksAlive;
    PIS_ALIVE_ROUTINE IsAlive;
    PARBITRATE_ROUTINE Arbitrate;
    PRELEASE_ROUTINE Release;
    PRESOURCE_CONTROL_ROUTINE ResourceControl;
    PRESOURCE_TYPE_CONTROL_ROUTINE ResourceTypeControl;
} CLRES_V1_FUNCTIONS;

// TableSize and Version come before the functions, so the monitor can tell what it was given
// before it calls anything.
typedef struct CLRES_FUNCTION_TABLE {
    DWORD TableSize;
    DWORD Version;
    CLRES_V1_FUNCTIONS V1Functions;
} CLRES_FUNCTION_TABLE, *PCLRES_FUNCTION_TABLE;

// The first call into the library. It receives the two callbacks and answers a pointer to the
// function table; the monitor goes on using that table, so it must outlive the call.
typedef DWORD(WINAPI* PSTARTUP_ROUTINE)(LPCWSTR resourceType, DWORD minVersionSupported,
                                        DWORD maxVersionSupported, PSET_RESOURCE_STATUS_ROUTINE setResourceStatus,
                                        PLOG_EVENT_ROUTINE logEvent, PCLRES_FUNCTION_TABLE* functionTable);

typedef struct CLUS_RESOURCE_CLASS_INFO {
    DWORD ResourceClass;
    DWORD SubClass;
} CLUS_RESOURCE_CLASS_INFO, *PCLUS_RESOURCE_CLASS_INFO;

// A worker thread of the resource utility library: a stop request sets Terminate and
// waits for the thread.
typedef struct CLUS_WORKER {
    HANDLE hThread;
    // Read through ClusWorkerCheckTerminate. A worker has to ask regularly, because
    // ClusWorkerTerminate waits until its thread has ended.
    BOOL Terminate;
} CLUS_WORKER, *PCLUS_WORKER;
typedef DWORD(WINAPI* PWORKER_START_ROUTINE)(PCLUS_WORKER worker, LPVOID parameter);

// Cluster API (clusapi.dll).
HCLUSTER WINAPI OpenCluster(LPCWSTR clusterName);
BOOL WINAPI CloseCluster(HCLUSTER cluster);
HRESOURCE WINAPI OpenClusterResource(HCLUSTER cluster, LPCWSTR resourceName);
// Also closes the handles that the two ResUtilGetResourceDependency calls answer; the caller owns
// those.
BOOL WINAPI CloseClusterResource(HRESOURCE resource);
LONG WINAPI ClusterRegOpenKey(HKEY key, LPCWSTR subKey, REGSAM desired, PHKEY result);
// Keys from ClusterRegOpenKey are closed here and not with RegCloseKey, as they belong to the
// cluster database.
LONG WINAPI ClusterRegCloseKey(HKEY key);

// Resource utility library (resutils.dll).
DWORD WINAPI ResUtilSetResourceServiceStartParameters(LPCWSTR serviceName, SC_HANDLE serviceManager,
                                                      SC_HANDLE* service, PLOG_EVENT_ROUTINE logEvent,
                                                      RESOURCE_HANDLE resourceHandle);
DWORD WINAPI ResUtilStopResourceService(LPCWSTR serviceName);
DWORD WINAPI ResUtilSetResourceServiceEnvironment(LPCWSTR serviceName, HRESOURCE resource,
                                                  PLOG_EVENT_ROUTINE logEvent, RESOURCE_HANDLE resourceHandle);
DWORD WINAPI ResUtilRemoveResourceServiceEnvironment(LPCWSTR serviceName, PLOG_EVENT_ROUTINE logEvent,
                                                     RESOURCE_HANDLE resourceHandle);
DWORD WINAPI ResUtilVerifyService(SC_HANDLE service);
// Answers null when nothing matches, with the reason in the last error. With recurse set,
// dependencies of dependencies count as well.
HRESOURCE WINAPI ResUtilGetResourceDependencyByClass(HCLUSTER cluster, HANDLE self,
                                                     PCLUS_RESOURCE_CLASS_INFO resourceClass, BOOL recurse);
HRESOURCE WINAPI ResUtilGetResourceDependencyByName(HCLUSTER cluster, HANDLE self, LPCWSTR resourceType,
                                                    BOOL recurse);
DWORD WINAPI ClusWorkerCreate(PCLUS_WORKER worker, PWORKER_START_ROUTINE start, PVOID parameter);
BOOL WINAPI ClusWorkerCheckTerminate(PCLUS_WORKER worker);
VOID WINAPI ClusWorkerTerminate(PCLUS_WORKER worker);

}  // extern "C"

// Resource controls and value-list syntaxes.
constexpr DWORD kControlUnknown = 0x01000000;
// The answer is a value list: entries that each begin with one of the syntax values below, closed
// by kSyntaxEndMark.
constexpr DWORD kControlGetRequiredDependencies = 0x01000011;
constexpr DWORD kControlSetName = 0x01500026;
constexpr DWORD kSyntaxEndMark = 0;
constexpr DWORD kSyntaxResourceClass = 0x00020002;
constexpr DWORD kSyntaxName = 0x00040003;
constexpr DWORD kResourceClassStorage = 1;
constexpr DWORD kResourceInterfaceVersion = 0x100;

// Win32 statuses of the cluster world that MinGW's winerror.h may lack.
constexpr DWORD kErrorDependencyNotFound = 5002;
// ResourceControl answers this when the RESID fails its sanity check.
constexpr DWORD kErrorResourceNotFound = 5007;
constexpr DWORD kErrorInvalidResourceType = 5080;
constexpr DWORD kErrorRevisionMismatch = 1306;
