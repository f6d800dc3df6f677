// One open resource: what Open gathers, what the workers and controls act on. The monitor
// holds the entry's address as the resource id.
#pragma once

#include "ClusterApi.h"
#include "SharedService.h"

namespace cluster {

// Writes a type's required-dependency list into `buffer` (see DependencyLists.h).
using DependencyBuilder = DWORD (*)(void* buffer, DWORD size, DWORD* bytesNeeded);

struct ResourceEntry {
    ResourceEntry* self;  // equals the resource id while the entry is valid
    HCLUSTER cluster;
    HRESOURCE resource;
    SharedService* service;  // null while none is held
    SRWLOCK serviceLock;     // replacing `service`, and a reference taken beside the worker (zero: SRWLOCK_INIT)
    DWORD processId;    // of the running service, 0 when unknown
    HANDLE process;     // that process, opened when the service came online
    HKEY parametersKey;
    RESOURCE_HANDLE monitorHandle;
    wchar_t* name;
    CLUS_WORKER worker;
    wchar_t* serviceName;
    DependencyBuilder buildDependencies;
};

// The entry behind `id`, or null: a null id silently, a foreign one after logging
// `sanityText` (which carries the id as its one insert).
ResourceEntry* CheckedEntry(RESID id, const wchar_t* sanityText);

// A heap copy of `text` (LocalFree to release), null when memory is short.
wchar_t* CopyText(const wchar_t* text);

// Forgets the service handle and the process recorded for it.
void ReleaseService(ResourceEntry& entry);

// Makes `service` (null: none) the entry's service; the one held before must be released.
void SetService(ResourceEntry& entry, SharedService* service);

// A reference to the entry's service for a check that runs beside the entry's worker:
// the handle stays open until the check is done, whatever the worker lets go meanwhile.
class HeldService {
public:
    explicit HeldService(ResourceEntry& entry);
    ~HeldService() {
        if (service_ != nullptr) service_->Release();
    }
    HeldService(const HeldService&) = delete;
    HeldService& operator=(const HeldService&) = delete;

    SC_HANDLE Handle() const { return HandleOf(service_); }

private:
    SharedService* service_;
};

// Ends the worker of a previous request, if one is still running, and waits for it: a
// worker leaves a call that the service manager holds within one wait slice.
inline void StopWorker(ResourceEntry& entry) { ClusWorkerTerminate(&entry.worker); }

// Online and Offline: end the previous request's worker and start `routine` as the new
// one. 997 while it runs; else `failText` logs the error, which is answered.
DWORD StartRequest(ResourceEntry& entry, PWORKER_START_ROUTINE routine, const wchar_t* failText);

}  // namespace cluster
