#include "VariantStore.h"

#include <windows.h>

#include <com/Variant.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace kestrine {
namespace {

// Blocks from this size on come straight from the system as zeroed pages, which are
// only backed by memory once touched.
constexpr size_t kPageBlockBytes = 1 << 20;

uint32_t LowBit(uint32_t i) { return i & (~i + 1); }

VARIANT* AllocateZeroed(size_t slots, bool* pageBlock) {
    const size_t bytes = slots * sizeof(VARIANT);
    *pageBlock = bytes >= kPageBlockBytes;
    void* block = *pageBlock ? VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)
                             : HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
    return static_cast<VARIANT*>(block);
}

void Free(VARIANT* block, bool pageBlock) {
    if (!block) return;
    if (pageBlock)
        VirtualFree(block, 0, MEM_RELEASE);
    else
        HeapFree(GetProcessHeap(), 0, block);
}

void ClearSlot(VARIANT& slot) {
    if (slot.vt != VT_EMPTY) VariantClear(&slot);
}

}  // namespace

size_t MaxSlots() {
    return std::min<size_t>(SIZE_MAX / sizeof(VARIANT), static_cast<size_t>(INT32_MAX));
}

size_t GrowCapacity(size_t current, size_t needed, size_t maxSlots) {
    if (needed > maxSlots) return 0;
    if (needed <= current) return current;
    constexpr size_t kLargeBlock = 4096;
    const size_t step = current < kLargeBlock ? current : current / 2;
    const size_t grown = current <= maxSlots - step ? current + step : maxSlots;
    return std::min(std::max({needed, grown, VariantStore::kMinimumSlots}), maxSlots);
}

VariantStore::~VariantStore() {
    Clear();
    Free(slots_, pageBlock_);
}

std::shared_ptr<VariantStore::View> VariantStore::TakeView(std::shared_ptr<win::CriticalSection> section) {
    auto view = std::make_shared<View>(this, std::move(section));
    views_.erase(std::remove_if(views_.begin(), views_.end(), [](const auto& v) { return v.expired(); }),
                 views_.end());
    views_.push_back(view);
    return view;
}

void VariantStore::DetachViews() {
    if (SUCCEEDED(TryDetachViews())) return;
    for (const auto& weak : views_)
        if (const auto view = weak.lock()) view->Detach(nullptr, E_OUTOFMEMORY);
    views_.clear();
}

HRESULT VariantStore::TryDetachViews() {
    bool anyAlive = false;
    for (const auto& weak : views_) anyAlive = anyAlive || !weak.expired();
    std::shared_ptr<const com::VariantSnapshot> items;
    if (anyAlive) {
        try {
            items = std::make_shared<const com::VariantSnapshot>(Copies());
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    for (const auto& weak : views_)
        if (const auto view = weak.lock()) view->Detach(items, S_OK);
    views_.clear();
    return S_OK;
}

com::VariantSnapshot VariantStore::Copies() const {
    com::VariantSnapshot items(count_);
    size_t next = 0;
    // A copy that could not be made (a string without memory) fails the whole snapshot:
    // an Empty in its place would be handed out as the item.
    ForEach([&](uint32_t, const VARIANT& item) {
        if (FAILED(com::CopyVariant(&items[next++], item))) throw std::bad_alloc();
    });
    return items;
}

void VariantStore::View::Detach(std::shared_ptr<const com::VariantSnapshot> items, HRESULT copied) {
    items_ = std::move(items);
    copied_ = copied;
    store_ = nullptr;
}

size_t VariantStore::View::Count() {
    win::Lock lock(*section_);
    return store_ ? store_->Count() : items_ ? items_->size() : 0;
}

HRESULT VariantStore::View::CopyLocked(size_t index, VARIANT* out) const {
    if (FAILED(copied_)) return copied_;
    if (store_) {
        if (index >= store_->Count()) return S_FALSE;
        return com::CopyVariant(out, store_->At(static_cast<uint32_t>(index + 1)));
    }
    return index < items_->size() ? com::CopyVariant(out, (*items_)[index]) : S_FALSE;
}

HRESULT VariantStore::View::CopyItem(size_t index, VARIANT* out) {
    win::Lock lock(*section_);
    return CopyLocked(index, out);
}

void VariantStore::Replace(uint32_t slot, VARIANT& item) {
    BeforeChange();
    std::swap(slots_[slot], item);
}

HRESULT VariantStore::EnsureCapacity(size_t slots) {
    if (slots <= capacity_) return S_OK;
    const size_t capacity = GrowCapacity(capacity_, slots, MaxSlots());
    if (capacity == 0) return E_OUTOFMEMORY;
    bool pageBlock = false;
    VARIANT* block = AllocateZeroed(capacity, &pageBlock);
    if (!block) return E_OUTOFMEMORY;
    if (holes_ > 0) {
        try {
            hole_.reserve(capacity);
            live_.reserve(capacity + 1);
        } catch (const std::bad_alloc&) {
            Free(block, pageBlock);
            return E_OUTOFMEMORY;
        }
    }
    if (used_ > 0) std::memcpy(block, slots_, used_ * sizeof(VARIANT));
    Free(slots_, pageBlock_);
    slots_ = block;
    capacity_ = capacity;
    pageBlock_ = pageBlock;
    return S_OK;
}

HRESULT VariantStore::Extend(uint32_t count) {
    if (count <= count_) return S_OK;
    BeforeChange();
    if (count - count_ == 1) {
        VARIANT empty;
        VariantInit(&empty);
        return Append(empty);
    }
    const HRESULT hr = EnsureCapacity(count);
    if (FAILED(hr)) return hr;
    Compact();
    used_ = count_ = count;  // the slots beyond the old end are already Empty
    return S_OK;
}

HRESULT VariantStore::Append(VARIANT& item, uint32_t* slot) {
    if (count_ >= MaxSlots()) return E_OUTOFMEMORY;
    const HRESULT hr = EnsureCapacity(static_cast<size_t>(used_) + 1);
    if (FAILED(hr)) return hr;
    BeforeChange();
    const uint32_t added = used_++;
    slots_[added] = item;
    VariantInit(&item);
    ++count_;
    if (holes_ > 0) {
        // Room was reserved with the slots, so neither vector allocates here.
        hole_.push_back(false);
        const uint32_t i = added + 1;
        uint32_t covered = 1;  // node i counts slots i - LowBit(i) + 1 to i
        for (uint32_t child = i - 1; child > i - LowBit(i); child -= LowBit(child)) covered += live_[child];
        live_.push_back(covered);
    }
    if (slot) *slot = added;
    return S_OK;
}

HRESULT VariantStore::Insert(uint32_t position, VARIANT& item) {
    if (count_ >= MaxSlots()) return E_OUTOFMEMORY;
    const HRESULT hr = EnsureCapacity(static_cast<size_t>(count_) + 1);
    if (FAILED(hr)) return hr;
    BeforeChange();
    Compact();
    const uint32_t slot = position - 1;
    std::memmove(&slots_[slot + 1], &slots_[slot], (used_ - slot) * sizeof(VARIANT));
    slots_[slot] = item;
    VariantInit(&item);
    ++used_;
    ++count_;
    ++generation_;
    return S_OK;
}

void VariantStore::DropLast() {
    BeforeChange();
    const uint32_t last = used_ - 1;
    ClearSlot(slots_[last]);
    if (holes_ > 0) {
        hole_.pop_back();
        live_.pop_back();
    }
    --used_;
    --count_;
}

void VariantStore::Clear() {
    BeforeChange();
    for (uint32_t slot = 0; slot < used_; ++slot) ClearSlot(slots_[slot]);
    used_ = count_ = holes_ = 0;
    hole_.clear();
    live_.clear();
    ++generation_;
}

uint32_t VariantStore::SlotAt(uint32_t position) const {
    if (holes_ == 0) return position - 1;
    // The smallest i whose prefix count reaches `position`, found by binary lifting.
    uint32_t i = 0;
    uint32_t step = 1;
    while (step * 2 <= used_) step *= 2;
    for (; step > 0; step /= 2) {
        if (i + step <= used_ && live_[i + step] < position) {
            i += step;
            position -= live_[i];
        }
    }
    return i;  // 1-based i + 1 is the slot's tree index
}

uint32_t VariantStore::PositionOf(uint32_t slot) const {
    if (holes_ == 0) return slot + 1;
    uint32_t position = 0;
    for (uint32_t i = slot + 1; i > 0; i -= LowBit(i)) position += live_[i];
    return position;
}

HRESULT VariantStore::EraseSlot(uint32_t slot) {
    bool leaveHole = false;
    const HRESULT hr = PrepareErase(slot, &leaveHole);
    if (FAILED(hr)) return hr;
    CommitErase(slot, leaveHole);
    return S_OK;
}

HRESULT VariantStore::PrepareErase(uint32_t slot, bool* canLeaveHole) {
    *canLeaveHole = true;
    if (!views_.empty()) {
        const HRESULT hr = TryDetachViews();
        if (FAILED(hr)) return hr;
    }
    const bool lastWithoutHoles = slot + 1 == used_ && holes_ == 0;
    if (holes_ == 0 && !lastWithoutHoles) *canLeaveHole = ReserveHoleBookkeeping();
    return S_OK;
}

void VariantStore::CommitErase(uint32_t slot, bool leaveHole) {
    BeforeChange();
    ClearSlot(slots_[slot]);
    if (slot + 1 == used_ && holes_ == 0) {  // the last item: nothing moves
        --used_;
        --count_;
        return;
    }
    if (!leaveHole) {
        if (holes_ > 0) {  // squeeze out the holes first; the emptied slot moves too
            const uint32_t position = PositionOf(slot);
            Compact();
            slot = position - 1;
        }
        std::memmove(&slots_[slot], &slots_[slot + 1], (used_ - slot - 1) * sizeof(VARIANT));
        slots_[used_ - 1].vt = VT_EMPTY;
        --used_;
        --count_;
        ++generation_;
        return;
    }
    if (holes_ == 0) StartCountingHoles();
    hole_[slot] = true;
    for (uint32_t i = slot + 1; i <= used_; i += LowBit(i)) --live_[i];
    ++holes_;
    --count_;
    if (holes_ > 16 && uint64_t{holes_} * 2 > used_) Compact();
}

bool VariantStore::ReserveHoleBookkeeping() {
    try {
        hole_.reserve(std::max<size_t>(capacity_, used_));
        live_.reserve(std::max<size_t>(capacity_, used_) + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void VariantStore::StartCountingHoles() {
    // Within the reserved capacity: neither assignment allocates.
    hole_.assign(used_, false);
    live_.assign(static_cast<size_t>(used_) + 1, 0);
    for (uint32_t i = 1; i <= used_; ++i) {
        ++live_[i];
        const uint32_t parent = i + LowBit(i);
        if (parent <= used_) live_[parent] += live_[i];
    }
}

void VariantStore::Compact() {
    if (holes_ == 0) return;
    uint32_t kept = 0;
    for (uint32_t slot = 0; slot < used_; ++slot) {
        if (hole_[slot]) continue;
        if (kept != slot) slots_[kept] = slots_[slot];
        ++kept;
    }
    for (uint32_t slot = kept; slot < used_; ++slot) slots_[slot].vt = VT_EMPTY;
    used_ = count_ = kept;
    holes_ = 0;
    hole_.clear();
    live_.clear();
    ++generation_;
}

}  // namespace kestrine
