// The process-wide table of monitored printers: 1024 slots, each a printer number and
// the event that tells its monitoring thread to stop, under one lock.
#pragma once

#include <jni.h>
#include <windows.h>

#include <cstddef>

namespace agent {

class NotifySlotTable {
public:
    static constexpr size_t kSlots = 1024;

    enum class ClaimResult { Claimed, Duplicate, Full, NoEvent };

    NotifySlotTable();
    ~NotifySlotTable();
    NotifySlotTable(const NotifySlotTable&) = delete;
    NotifySlotTable& operator=(const NotifySlotTable&) = delete;

    // Claims the lowest free slot for a printer that no slot holds yet, with a new
    // auto-reset quit event.
    ClaimResult Claim(jint printer, size_t* slot, HANDLE* quitEvent);
    // Frees a claimed slot and closes its event.
    void Release(size_t slot);
    // Signals the quit event of the slot holding the printer; false when none holds it.
    bool SignalQuit(jint printer);

private:
    struct Slot {
        jint printer;  // 0: free
        HANDLE quitEvent;
    };

    CRITICAL_SECTION lock_;
    Slot slots_[kSlots] = {};
};

NotifySlotTable& NotifySlots();

// A claimed slot, released when the monitoring ends, on every way out.
class ClaimedSlot {
public:
    ClaimedSlot(size_t slot, HANDLE quitEvent) : slot_(slot), quitEvent_(quitEvent) {}
    ~ClaimedSlot() { NotifySlots().Release(slot_); }
    ClaimedSlot(const ClaimedSlot&) = delete;
    ClaimedSlot& operator=(const ClaimedSlot&) = delete;

    HANDLE QuitEvent() const { return quitEvent_; }

private:
    size_t slot_;
    HANDLE quitEvent_;
};

}  // namespace agent
