// The item store behind List (and so behind the keys and items of every Dictionary):
// VARIANT slots with 1-based positions.
//
// Removing an item leaves a hole instead of moving every later item down; a Fenwick
// tree over the slots counts the live ones, so positions stay exact at O(log n) per
// lookup while holes exist, and O(1) otherwise. The holes are squeezed out once they
// make up half of the slots, or before a change that needs contiguous positions
// (insertion, growth by more than one). A slot number stays valid until Generation()
// changes.
//
// Enumerations read a View: the items as they were when it was taken, read from the
// store itself until the store first changes, which first hands every view a copy. An
// enumeration that runs while nothing changes copies nothing.
#pragma once

#include <com/VariantEnumerator.h>
#include <win/CriticalSection.h>

#include <oaidl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestrine {

// The slot capacity to allocate so that `needed` slots fit: doubled while the block is
// small, grown by half once it is large, never below kMinimumSlots; 0 when `needed`
// exceeds `maxSlots`. A store allocates nothing until its first item: collections are
// often small and often empty (attributes, nested dictionaries by the hundred thousand).
size_t GrowCapacity(size_t current, size_t needed, size_t maxSlots);

// The most slots one store can hold on this machine: positions are 32-bit signed, and
// the block's size must fit in size_t.
size_t MaxSlots();

class VariantStore {
public:
    // Small: a nested collection of a text form typically holds a handful of items.
    static constexpr size_t kMinimumSlots = 2;

    VariantStore() = default;
    ~VariantStore();
    VariantStore(const VariantStore&) = delete;
    VariantStore& operator=(const VariantStore&) = delete;

    class View;

    uint32_t Count() const { return count_; }

    // The item at a position from 1 to Count().
    const VARIANT& At(uint32_t position) const { return slots_[SlotAt(position)]; }

    // Makes positions up to `count` exist (the new ones Empty); a smaller count changes
    // nothing. E_OUTOFMEMORY leaves the store unchanged.
    HRESULT Extend(uint32_t count);
    // Appends `item` (moved in; the caller's VARIANT becomes Empty) and answers its slot.
    HRESULT Append(VARIANT& item, uint32_t* slot = nullptr);
    // Makes room at a position from 1 to Count() + 1 and moves `item` in there.
    HRESULT Insert(uint32_t position, VARIANT& item);
    // Releases the item at a position from 1 to Count(); later items move down one place.
    // E_OUTOFMEMORY leaves the store unchanged.
    HRESULT Erase(uint32_t position) { return EraseSlot(SlotAt(position)); }
    // Drops the last slot appended (undoes an Append).
    void DropLast();
    // Releases every item; the memory is kept for reuse.
    void Clear();

    uint32_t SlotAt(uint32_t position) const;
    uint32_t PositionOf(uint32_t slot) const;
    const VARIANT& Slot(uint32_t slot) const { return slots_[slot]; }
    // Swaps `item` with the item in a slot: the new one goes in, the old one comes out.
    void Replace(uint32_t slot, VARIANT& item);
    HRESULT EraseSlot(uint32_t slot);

    // Erasure in two steps, so that an owner of two stores whose slots run in step
    // removes from both or from neither. PrepareErase does all that needs memory (the
    // views' copies, the bookkeeping of holes) and changes nothing that readers see;
    // it answers whether the erase can leave a hole. CommitErase never fails: with
    // `leaveHole` false it moves the later items down at once. Both stores of an owner
    // must commit with the same `leaveHole` to keep their slots in step.
    HRESULT PrepareErase(uint32_t slot, bool* canLeaveHole);
    void CommitErase(uint32_t slot, bool leaveHole);
    uint32_t Generation() const { return generation_; }

    // A view of the items as they are now, for an enumeration. `section` is the critical
    // section under which this store is read and changed; the caller holds it.
    std::shared_ptr<View> TakeView(std::shared_ptr<win::CriticalSection> section);

    // Copies of every item in position order.
    com::VariantSnapshot Copies() const;

    // Calls visit(slot, item) for every item in position order.
    template <class Visit>
    void ForEach(Visit&& visit) const {
        for (uint32_t slot = 0; slot < used_; ++slot)
            if (holes_ == 0 || !hole_[slot]) visit(slot, slots_[slot]);
    }

private:
    // Every change starts here: the views taken so far get their copies. A view whose
    // copy cannot be made fails its reads with E_OUTOFMEMORY (PrepareErase avoids that).
    void BeforeChange() {
        if (!views_.empty()) DetachViews();
    }
    void DetachViews();
    // Gives every view one shared copy of the items; E_OUTOFMEMORY detaches none.
    HRESULT TryDetachViews();
    HRESULT EnsureCapacity(size_t slots);
    // Reserves the hole bookkeeping for up to the capacity; false when out of memory.
    bool ReserveHoleBookkeeping();
    // Builds the bookkeeping for the current slots in reserved memory.
    void StartCountingHoles();
    void Compact();

    VARIANT* slots_ = nullptr;  // zeroed block; slots at and beyond used_ are Empty
    size_t capacity_ = 0;
    bool pageBlock_ = false;  // VirtualAlloc'd rather than from the heap
    uint32_t used_ = 0;       // slots holding an item or a hole
    uint32_t count_ = 0;      // items
    uint32_t holes_ = 0;
    uint32_t generation_ = 0;
    // While holes_ > 0: which slots are holes, and a Fenwick tree (1-based) whose
    // prefix sums count the items in slots 0 to i - 1.
    std::vector<bool> hole_;
    std::vector<uint32_t> live_;
    std::vector<std::weak_ptr<View>> views_;
};

class VariantStore::View final : public com::EnumerationSource {
public:
    View(const VariantStore* store, std::shared_ptr<win::CriticalSection> section)
        : store_(store), section_(std::move(section)) {}

    size_t Count() override;
    HRESULT CopyItem(size_t index, VARIANT* out) override;

private:
    friend class VariantStore;
    HRESULT CopyLocked(size_t index, VARIANT* out) const;
    // Under the section, before the store changes: from now on the view reads `items`
    // (a copy that no allocation failed for), or fails with `copied`.
    void Detach(std::shared_ptr<const com::VariantSnapshot> items, HRESULT copied);

    const VariantStore* store_;  // null once detached
    std::shared_ptr<win::CriticalSection> section_;
    std::shared_ptr<const com::VariantSnapshot> items_;
    HRESULT copied_ = S_OK;
};

}  // namespace kestrine
