// Change notifications of the stand-in winspool.drv: a hook per FindFirst call, fed from
// the notifications the test queues, with a handle the monitor can wait on.
#include "SpoolerState.h"

#include <cstddef>
#include <cstdio>

using namespace standin;

namespace {

// Turns the options into one line for the log. Version 2, flags 0 and one type 1 with fields 10
// and 13 give "version=2 flags=0 type1=[0x0a,0x0d]".
std::string DescribeOptions(const PRINTER_NOTIFY_OPTIONS* options) {
    if (options == nullptr) return "none";
    std::string text = "version=" + std::to_string(options->Version) + " flags=" + std::to_string(options->Flags);
    for (DWORD i = 0; i < options->Count; ++i) {
        const PRINTER_NOTIFY_OPTIONS_TYPE& type = options->pTypes[i];
        text += " type" + std::to_string(type.Type) + "=[";
        for (DWORD f = 0; f < type.Count; ++f) {
            // Fields are 16-bit, so the longest piece, ",0xffff", is 7 characters and fills the
            // buffer together with its terminator.
            char field[8];
            std::snprintf(field, sizeof field, "%s0x%02x", f ? "," : "", type.pFields[f]);
            text += field;
        }
        text += "]";
    }
    return text;
}

PPRINTER_NOTIFY_INFO NewNotifyInfo(State& state, DWORD flags, const std::vector<PRINTER_NOTIFY_INFO_DATA>& entries) {
    // The structure already declares one element of aData, so the size is counted from that
    // member's offset. An empty list still gets room for that one element, while Count stays 0.
    const size_t bytes = offsetof(PRINTER_NOTIFY_INFO, aData) +
                         (entries.empty() ? 1 : entries.size()) * sizeof(PRINTER_NOTIFY_INFO_DATA);
    auto* info = static_cast<PPRINTER_NOTIFY_INFO>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes));
    info->Version = 2;
    info->Flags = flags;
    info->Count = static_cast<DWORD>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) info->aData[i] = entries[i];
    // Registering the block is what lets FreePrinterNotifyInfo accept it later.
    state.notifyInfo.insert(info);
    return info;
}

// What a refresh answers: the status of every job and of the printer itself.
std::vector<PRINTER_NOTIFY_INFO_DATA> Snapshot(const Printer& printer) {
    std::vector<PRINTER_NOTIFY_INFO_DATA> entries;
    for (const Job& job : printer.jobs) {
        PRINTER_NOTIFY_INFO_DATA entry{};
        entry.Type = JOB_NOTIFY_TYPE;
        entry.Field = JOB_NOTIFY_FIELD_STATUS;
        entry.Id = job.id;
        entry.NotifyData.adwData[0] = job.status;
        entries.push_back(entry);
    }
    // The printer's own entry comes last and is always there, so two jobs give three entries and
    // an empty queue gives one. Its Id stays 0.
    PRINTER_NOTIFY_INFO_DATA entry{};
    entry.Type = PRINTER_NOTIFY_TYPE;
    entry.Field = PRINTER_NOTIFY_FIELD_STATUS;
    entry.NotifyData.adwData[0] = printer.status;
    entries.push_back(entry);
    return entries;
}

// Makes a mutex whose owner has ended, so the first wait on it returns WAIT_ABANDONED instead of
// WAIT_OBJECT_0. The thread has to take it, because a mutex is abandoned when its owning thread
// ends without releasing it.
HANDLE AbandonedMutex() {
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    const HANDLE owner = CreateThread(
        nullptr, 0,
        [](void* held) -> DWORD {
            WaitForSingleObject(static_cast<HANDLE>(held), INFINITE);
            return 0;  // ends while owning the mutex
        },
        mutex, 0, nullptr);
    // Waiting for the thread to end makes sure the mutex is already abandoned when the caller gets
    // it.
    WaitForSingleObject(owner, INFINITE);
    CloseHandle(owner);
    return mutex;
}

}  // namespace

extern "C" {

HANDLE WINAPI FindFirstPrinterChangeNotification(HANDLE printerHandle, DWORD filter, DWORD options,
                                                 LPVOID notifyOptions) {
    Locked state;
    StandInCall call = CallRecord("FindFirstPrinterChangeNotification", printerHandle);
    call.value = filter;
    call.count = options;
    const std::string described = DescribeOptions(static_cast<const PRINTER_NOTIFY_OPTIONS*>(notifyOptions));
    CopyText(call.text1, described.c_str(), &call.nullMask, 0);
    DWORD error = 0;
    if (state->Enter(call, &error)) return INVALID_HANDLE_VALUE;
    const OpenHandle* open = state->FindHandle(printerHandle);
    // A hook belongs to a printer, so a handle opened on the server is refused like an unknown
    // one.
    if (open == nullptr || open->server) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE hook = nullptr;
    switch (state->hookKind) {
    case StandInHookAbandonedMutex: hook = AbandonedMutex(); break;
    // Far beyond any handle table; a value that was closed could be reused at any moment.
    case StandInHookInvalidHandle: hook = reinterpret_cast<HANDLE>(0x7FFFFFFCULL); break;
    // The event is manual-reset and starts unsignalled: once set, it stays signalled until
    // FindNextPrinterChangeNotification has emptied the queue.
    default: hook = CreateEventA(nullptr, TRUE, FALSE, nullptr); break;
    }
    Hook& registered = state->hooks[hook];
    registered.printer = open->printer;
    // Kept with the hook, because hookKind may have changed by the time the hook is signalled,
    // reset or closed.
    registered.broken = state->hookKind == StandInHookInvalidHandle;
    return hook;
}

WINBOOL WINAPI FindNextPrinterChangeNotification(HANDLE hookHandle, PDWORD change, LPVOID notifyOptions,
                                                 LPVOID* notifyInfo) {
    Locked state;
    StandInCall call = CallRecord("FindNextPrinterChangeNotification", hookHandle);
    const auto* options = static_cast<const PRINTER_NOTIFY_OPTIONS*>(notifyOptions);
    // A call without options is logged as 0xFFFFFFFF, to tell it from options whose flags are 0.
    call.value = options ? options->Flags : 0xFFFFFFFF;
    DWORD error = 0;
    if (state->Enter(call, &error)) return FALSE;
    const auto found = state->hooks.find(hookHandle);
    if (found == state->hooks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Hook& hook = found->second;
    // Cleared once the hook is known, so a failed call leaves the outputs alone, and a call with
    // nothing queued succeeds with change 0 and no info.
    if (change) *change = 0;
    if (notifyInfo) *notifyInfo = nullptr;

    // A refresh answers with the current state and leaves the queue and the event as they are, so
    // waiting notifications are still delivered by later calls.
    if (options && (options->Flags & PRINTER_NOTIFY_OPTIONS_REFRESH)) {
        const Printer* printer = state->FindPrinter(hook.printer);
        if (printer && notifyInfo) *notifyInfo = NewNotifyInfo(*state, 0, Snapshot(*printer));
        if (change) *change = state->refreshChange;
        return TRUE;
    }
    if (!hook.queue.empty()) {
        // Copied, because pop_front destroys the element.
        const Notification next = hook.queue.front();
        hook.queue.pop_front();
        if (change) *change = next.change;
        if (!next.nullData && notifyInfo) *notifyInfo = NewNotifyInfo(*state, next.flags, next.entries);
    }
    // One notification goes out per call, and the handle stays signalled while more wait: with two
    // queued, the first call leaves it set and the second resets it.
    if (hook.queue.empty() && !hook.broken) ResetEvent(hookHandle);
    return TRUE;
}

WINBOOL WINAPI FindClosePrinterChangeNotification(HANDLE hookHandle) {
    Locked state;
    DWORD error = 0;
    // An injected failure returns before the hook is touched, so it stays registered and counts as
    // active.
    if (state->Enter(CallRecord("FindClosePrinterChangeNotification", hookHandle), &error)) return FALSE;
    const auto found = state->hooks.find(hookHandle);
    if (found == state->hooks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A broken hook's value was not opened by this library, so closing it could hit a handle that
    // belongs to something else.
    if (!found->second.broken) CloseHandle(hookHandle);
    state->hooks.erase(found);
    ++state->closedHooks;
    return TRUE;
}

WINBOOL WINAPI FreePrinterNotifyInfo(PPRINTER_NOTIFY_INFO info) {
    Locked state;
    // Leaving the set before HeapFree means a second free of the same block is counted and refused
    // instead of reaching the heap.
    if (state->notifyInfo.erase(info) == 0) {
        ++state->badNotifyInfoFrees;
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HeapFree(GetProcessHeap(), 0, info);
    return TRUE;
}

}  // extern "C"
