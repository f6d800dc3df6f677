#include "NotifySlotTable.h"

#include "Locks.h"

namespace agent {

namespace {

// Set up when the library is loaded, torn down when it is unloaded.
NotifySlotTable table;

}  // namespace

NotifySlotTable::NotifySlotTable() {
    InitializeCriticalSection(&lock_);
}

NotifySlotTable::~NotifySlotTable() {
    DeleteCriticalSection(&lock_);
}

NotifySlotTable::ClaimResult NotifySlotTable::Claim(jint printer, size_t* slot, HANDLE* quitEvent) {
    CriticalSectionLock guard(lock_);
    Slot* free = nullptr;
    // Every slot is searched: a free slot below the one holding the printer does not
    // make a second monitor of that printer acceptable.
    for (Slot& candidate : slots_) {
        if (candidate.printer == printer) return ClaimResult::Duplicate;
        if (candidate.printer == 0 && free == nullptr) free = &candidate;
    }
    if (free == nullptr) return ClaimResult::Full;
    const HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr) return ClaimResult::NoEvent;
    free->printer = printer;
    free->quitEvent = event;
    *slot = static_cast<size_t>(free - slots_);
    *quitEvent = event;
    return ClaimResult::Claimed;
}

void NotifySlotTable::Release(size_t slot) {
    CriticalSectionLock guard(lock_);
    CloseHandle(slots_[slot].quitEvent);
    slots_[slot] = Slot{};
}

bool NotifySlotTable::SignalQuit(jint printer) {
    CriticalSectionLock guard(lock_);
    for (Slot& candidate : slots_) {
        if (candidate.printer != 0 && candidate.printer == printer) {
            SetEvent(candidate.quitEvent);
            return true;
        }
    }
    return false;
}

NotifySlotTable& NotifySlots() {
    return table;
}

}  // namespace agent
