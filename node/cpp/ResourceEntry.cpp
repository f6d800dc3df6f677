/*
 * Validates resource ids and manages the parts of an entry that several threads touch: its service
 * reference and its worker. The service pointer is replaced under serviceLock, and HeldService
 * takes its own reference under the same lock, so a check beside the worker keeps the handle open.
 * StartRequest ends the previous worker before it creates the next.
 */
#include "ResourceEntry.h"

#include "MonitorCallbacks.h"

#include <cwchar>

namespace cluster {

ResourceEntry* CheckedEntry(RESID id, const wchar_t* sanityText) {
    if (id == nullptr) return nullptr;
    auto* entry = static_cast<ResourceEntry*>(id);
    if (entry->self != entry) {
        Log(nullptr, kLogError, sanityText, IdForLog(id));
        return nullptr;
    }
    return entry;
}

wchar_t* CopyText(const wchar_t* text) {
    const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    auto* copy = static_cast<wchar_t*>(LocalAlloc(LMEM_FIXED, bytes));
    if (copy != nullptr) memcpy(copy, text, bytes);
    return copy;
}

void SetService(ResourceEntry& entry, SharedService* service) {
    AcquireSRWLockExclusive(&entry.serviceLock);
    entry.service = service;
    ReleaseSRWLockExclusive(&entry.serviceLock);
}

void ReleaseService(ResourceEntry& entry) {
    SharedService* const service = entry.service;
    // The pointer is cleared before the reference is dropped, so HeldService finds either a
    // service that is still counted or null.
    SetService(entry, nullptr);
    if (service != nullptr) service->Release();
    if (entry.process != nullptr) CloseHandle(entry.process);
    entry.process = nullptr;
    entry.processId = 0;
}

HeldService::HeldService(ResourceEntry& entry) {
    AcquireSRWLockExclusive(&entry.serviceLock);
    service_ = entry.service;
    // Must happen inside the lock: otherwise the last reference could go between reading the
    // pointer and counting it.
    if (service_ != nullptr) service_->AddRef();
    ReleaseSRWLockExclusive(&entry.serviceLock);
}

DWORD StartRequest(ResourceEntry& entry, PWORKER_START_ROUTINE routine, const wchar_t* failText) {
    StopWorker(entry);
    const DWORD error = ClusWorkerCreate(&entry.worker, routine, &entry);
    if (error != ERROR_SUCCESS) {
        Log(entry.monitorHandle, kLogError, failText, error);
        return error;
    }
    return ERROR_IO_PENDING;
}

}  // namespace cluster
