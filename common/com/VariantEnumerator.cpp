/*
 * Hands out a collection's items as VARIANTs through IEnumVARIANT. The enumerator holds just a
 * position and a shared source, and asks the source for one item at a time; a fixed snapshot is
 * wrapped in a source of its own, so both factory functions end in the same enumerator.
 */
#include "VariantEnumerator.h"

#include "Module.h"

#include <new>

namespace com {
namespace {

// Takes no lock, since its methods only read the shared snapshot.
class SnapshotSource final : public EnumerationSource {
public:
    explicit SnapshotSource(std::shared_ptr<const VariantSnapshot> items) : items_(std::move(items)) {}
    size_t Count() override { return items_->size(); }
    HRESULT CopyItem(size_t index, VARIANT* out) override {
        return index < items_->size() ? CopyVariant(out, (*items_)[index]) : S_FALSE;
    }

private:
    std::shared_ptr<const VariantSnapshot> items_;
};

class VariantEnumerator final : public IEnumVARIANT {
public:
    VariantEnumerator(std::shared_ptr<EnumerationSource> source, size_t position)
        : source_(std::move(source)), position_(position) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IEnumVARIANT)) return E_NOINTERFACE;
        *out = static_cast<IEnumVARIANT*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&references_); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    STDMETHODIMP Next(ULONG wanted, VARIANT* out, ULONG* fetched) override {
        if (!out) return E_POINTER;
        // Set before the later checks, so a call that fails reports no items.
        if (fetched) *fetched = 0;
        if (wanted > 1 && !fetched) return E_INVALIDARG;
        ULONG count = 0;
        while (count < wanted) {
            // The caller's array may hold leftover bytes, and VariantCopy clears its target first,
            // so it would otherwise try to free them as a value.
            VariantInit(&out[count]);
            const HRESULT hr = source_->CopyItem(position_, &out[count]);
            // The end is learned from the source at each step, not from an earlier Count, so a
            // source whose size changes during the walk is followed.
            if (hr == S_FALSE) break;
            if (FAILED(hr)) {
                // A failing call hands over no values, so the items already copied are freed here.
                for (ULONG i = 0; i < count; ++i) VariantClear(&out[i]);
                return hr;
            }
            ++position_;
            ++count;
        }
        if (fetched) *fetched = count;
        return count == wanted ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        const size_t total = source_->Count();
        // A source may have shrunk below the position, and the unsigned subtraction would then
        // wrap. With position 5 and a total of 3, `left` is 0, so Skip(1) stays at 5 and answers
        // S_FALSE.
        const size_t left = total > position_ ? total - position_ : 0;
        position_ += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        position_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumVARIANT** out) override {
        // The clone shares the source but moves on its own, starting from the current position.
        if (!out) return E_POINTER;
        *out = new (std::nothrow) VariantEnumerator(source_, position_);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    std::shared_ptr<EnumerationSource> source_;
    size_t position_;
    LONG references_ = 1;
    ModuleLock moduleLock_;
};

}  // namespace

HRESULT CreateVariantEnumerator(std::shared_ptr<EnumerationSource> source, IUnknown** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) VariantEnumerator(std::move(source), 0);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateVariantEnumerator(std::shared_ptr<const VariantSnapshot> items, IUnknown** out) {
    std::shared_ptr<EnumerationSource> source;
    // An allocation failure becomes an HRESULT here, as the other overload's nothrow allocation
    // already reports it.
    try {
        source = std::make_shared<SnapshotSource>(std::move(items));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return CreateVariantEnumerator(std::move(source), out);
}

}  // namespace com
