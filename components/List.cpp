/*
 * Keeps an ordered list of VARIANTs in a VariantStore, guarded by a critical section that an
 * owning dictionary may share. Members that take an item test the lock flags and copy the item
 * first, then enter the section to check the index and change the store. Text and enumeration work
 * on a snapshot or view taken under the section, so it is not held while they run. Index 0 stands
 * for the whole list: reading it gives the text form, and assigning it loads the list.
 */
#include "List.h"

#include "CollectionText.h"
#include "CollectionXml.h"

#include <com/Variant.h>

namespace kestrine {
namespace {

const wchar_t kOutOfMemory[] = L"Out of memory attempting to allocate new block";

}  // namespace

HRESULT List::FinalConstruct() {
    if (!section_) section_ = std::make_shared<win::CriticalSection>();  // an owner's list has the owner's
    return AggregateFreeThreadedMarshaler();
}

void List::FinalRelease() {
    updateLocked_ = false;
    addRemoveLocked_ = false;
    // The section is still null if neither TakeOwner nor FinalConstruct has run. Otherwise it may
    // be the owner's, so the store is cleared under it like any other change.
    if (section_) {
        win::Lock lock(*section_);
        store_.Clear();
    }
    properties_.Release();
    CollectionObject::FinalRelease();
}

void List::TakeOwner(std::shared_ptr<win::CriticalSection> section, OwnerLock lock) {
    section_ = std::move(section);
    updateLocked_ = lock == OwnerLock::KeysList;
    addRemoveLocked_ = true;
    // An owned list shows AssignmentAdds as TRUE but cannot grow through it: PutItem refuses an
    // index past the count before it reaches EnsureSize.
    assignmentAdds_ = true;
}

HRESULT List::CheckLocks(HRESULT addRemoveResult) const {
    // Tested first because a keys list has both flags set and must answer with this lock's text.
    // addRemoveResult therefore matters only for an items list.
    if (updateLocked_) return Error(IDS_LIST_LOCKED, E_ACCESSDENIED);
    if (addRemoveLocked_) return Error(IDS_LIST_LOCKED_ADD_REMOVE, addRemoveResult);
    return S_OK;
}

com::VariantSnapshot List::Snapshot() {
    win::Lock lock(*section_);
    return store_.Copies();
}

STDMETHODIMP List::get_Item(LONG index, VARIANT* item) {
    if (!item) return E_POINTER;
    VariantInit(item);
    if (index == 0) {
        BSTR text = nullptr;
        const HRESULT hr = get_AsString(&text);
        if (FAILED(hr)) {
            // A failure is given twice, as the return code and as a VT_ERROR value in the item;
            // the path for single items below does the same.
            item->vt = VT_ERROR;
            item->scode = hr;
            return hr;
        }
        item->vt = VT_BSTR;
        item->bstrVal = text;
        return S_OK;
    }
    HRESULT hr = S_OK;
    {
        win::Lock lock(*section_);
        // The count is tested under the same lock as the copy, so no other thread can shorten the
        // list in between.
        if (index < 1 || static_cast<ULONG>(index) > store_.Count())
            hr = DISP_E_BADINDEX;
        else
            hr = com::CopyVariant(item, store_.At(static_cast<uint32_t>(index)));
    }
    if (FAILED(hr)) {
        item->vt = VT_ERROR;
        item->scode = hr;
        // Error information is built here, after the section has been left.
        if (hr == DISP_E_BADINDEX) return Error(IDS_INDEX_OUT_OF_RANGE, hr);
    }
    return hr;
}

STDMETHODIMP List::put_Item(LONG index, VARIANT item) { return PutItem(index, item); }
STDMETHODIMP List::putref_Item(LONG index, VARIANT item) { return PutItem(index, item); }

HRESULT List::PutItem(LONG index, const VARIANT& item) {
    if (updateLocked_) return Error(IDS_LIST_LOCKED, E_ACCESSDENIED);
    return Trapped([&]() -> HRESULT {
        if (index == 0) return LoadFromItem(item, L"List can only be loaded from a string.");
        // Copied before the section is entered, so a failed copy changes nothing and the section
        // is held only for the exchange.
        com::Variant stored;
        HRESULT hr = stored.CopyFrom(item);
        if (FAILED(hr)) return hr;
        {
            win::Lock lock(*section_);
            // Checked under the same lock as the assignment, so that an owner's list
            // never grows past its owner's count.
            if (addRemoveLocked_ && static_cast<ULONG>(index) > store_.Count())
                return Error(IDS_LIST_LOCKED_ADD_REMOVE, DISP_E_BADINDEX);
            hr = EnsureSize(index);
            if (FAILED(hr)) return hr;
            // Replace works on a slot while clients count positions, hence the translation through
            // SlotAt.
            store_.Replace(store_.SlotAt(static_cast<uint32_t>(index)), stored);
        }
        return S_OK;  // `stored` now holds the replaced item, released outside the lock
    });
}

// Validates a position for an assignment and grows the list to reach it; runs under the
// critical section.
HRESULT List::EnsureSize(LONG position) {
    // With AssignmentAdds off, only a position that already exists can be assigned.
    if (!assignmentAdds_) {
        if (position < 1 || static_cast<ULONG>(position) > store_.Count())
            return Error(IDS_INDEX_OUT_OF_RANGE, DISP_E_BADINDEX);
        return S_OK;
    }
    // PutItem handles index 0 itself, so what arrives here below 1 is negative.
    if (position < 1) return Error(IDS_NEGATIVE_INDEX, DISP_E_BADINDEX);
    // Assigning position 5 in a list of two makes it five items long. The caller then overwrites
    // the fifth, and positions 3 and 4 stay as Extend made them.
    const HRESULT hr = store_.Extend(static_cast<uint32_t>(position));
    return FAILED(hr) ? Error(kOutOfMemory, hr) : S_OK;
}

STDMETHODIMP List::get_Count(LONG* count) {
    if (!count) return E_POINTER;
    win::Lock lock(*section_);
    *count = static_cast<LONG>(store_.Count());
    return S_OK;
}

STDMETHODIMP List::Add(VARIANT item, LONG* position) {
    // TakeOwner settles the flags before clients can reach the list, so this test needs no
    // section.
    if (const HRESULT locked = CheckLocks(); FAILED(locked)) return locked;
    com::Variant stored;
    const HRESULT copied = stored.CopyFrom(item);
    if (FAILED(copied)) return copied;
    win::Lock lock(*section_);
    const HRESULT hr = store_.Append(stored);
    if (FAILED(hr)) return Error(kOutOfMemory, hr);
    // The new item is the last one, so its position is the count. It is read before the section is
    // left, as another thread's Add would change it.
    if (position) *position = static_cast<LONG>(store_.Count());
    return S_OK;
}

STDMETHODIMP List::Remove(LONG index) {
    if (const HRESULT locked = CheckLocks(); FAILED(locked)) return locked;
    win::Lock lock(*section_);
    if (index < 1 || static_cast<ULONG>(index) > store_.Count()) return Error(IDS_INDEX_OUT_OF_RANGE, DISP_E_BADINDEX);
    const HRESULT hr = store_.Erase(static_cast<uint32_t>(index));
    return FAILED(hr) ? Error(kOutOfMemory, hr) : S_OK;
}

STDMETHODIMP List::Clear() {
    if (const HRESULT locked = CheckLocks(); FAILED(locked)) return locked;
    win::Lock lock(*section_);
    store_.Clear();
    return S_OK;
}

STDMETHODIMP List::InsertBefore(LONG index, VARIANT item) { return Insert(index, item, false); }
STDMETHODIMP List::InsertAfter(LONG index, VARIANT item) { return Insert(index, item, true); }

HRESULT List::Insert(LONG index, const VARIANT& item, bool after) {
    // For an items list an insertion answers DISP_E_BADINDEX, where Add, Remove and Clear answer
    // E_ACCESSDENIED. A keys list gives E_ACCESSDENIED in both cases.
    if (const HRESULT locked = CheckLocks(DISP_E_BADINDEX); FAILED(locked)) return locked;
    com::Variant stored;
    const HRESULT copied = stored.CopyFrom(item);
    if (FAILED(copied)) return copied;
    win::Lock lock(*section_);
    // The index is checked before anything grows: a refused insertion changes nothing.
    const long long target = static_cast<long long>(index) + (after ? 1 : 0);
    // The 64-bit sum cannot overflow at the largest LONG. With three items, targets 1 to 4 pass:
    // InsertBefore accepts 1 to 4 and InsertAfter 0 to 3, so either can put an item at both ends.
    if (target < 1 || target > static_cast<long long>(store_.Count()) + 1)
        return Error(IDS_INDEX_OUT_OF_RANGE, DISP_E_BADINDEX);
    const HRESULT hr = store_.Insert(static_cast<uint32_t>(target), stored);
    return FAILED(hr) ? Error(kOutOfMemory, hr) : S_OK;
}

STDMETHODIMP List::get_AssignmentAdds(VARIANT_BOOL* value) {
    if (!value) return E_POINTER;
    *value = AsVariantBool(assignmentAdds_);
    return S_OK;
}

STDMETHODIMP List::put_AssignmentAdds(VARIANT_BOOL value) {
    // Only VARIANT_TRUE (-1) switches it on; a caller passing 1 switches it off.
    assignmentAdds_ = value == VARIANT_TRUE;
    return S_OK;
}


STDMETHODIMP List::get_Attributes(IDictionary** attributes) {
    const HRESULT hr = properties_.GetAttributes(attributes);
    // E_POINTER passes through without a text, since it concerns the caller's argument and not the
    // creation of the dictionary.
    return (FAILED(hr) && hr != E_POINTER) ? Error(L"Could not create a Dictionary object", hr) : hr;
}

STDMETHODIMP List::get_AsString(BSTR* text) {
    // The snapshot holds copies, so other threads may change the list while its text is being
    // written.
    return WriteText(text, [&](BSTR* out) { return WriteListText(Snapshot(), properties_.Delimiter(), out); });
}

STDMETHODIMP List::put_AsString(BSTR text) {
    // The delimiter in force now decides how the text is split, so text written under another one
    // loads differently.
    return Trapped([&]() { return LoadListText(this, com::View(text), properties_.Delimiter()); });
}

STDMETHODIMP List::get_XML(VARIANT* xml) {
    if (!xml) return E_POINTER;
    VariantInit(xml);
    return Trapped([&]() -> HRESULT {
        // Written to a local first, so that xml stays empty when writing fails.
        BSTR text = nullptr;
        const HRESULT hr = WriteListXml(this, &text);
        if (FAILED(hr)) return NestingChecked(hr);
        xml->vt = VT_BSTR;
        xml->bstrVal = text;
        return S_OK;
    });
}

STDMETHODIMP List::put_XML(VARIANT) { return E_NOTIMPL; }

STDMETHODIMP List::get__NewEnum(IUnknown** enumerator) {
    if (!enumerator) return E_POINTER;
    *enumerator = nullptr;
    return Trapped([&]() -> HRESULT {
        // Taking the view needs the section, creating the enumerator does not. The view receives
        // the section as a shared_ptr, which allows it to outlive the list.
        std::shared_ptr<VariantStore::View> view;
        {
            win::Lock lock(*section_);
            view = store_.TakeView(section_);
        }
        const HRESULT hr = com::CreateVariantEnumerator(std::move(view), enumerator);
        return FAILED(hr) ? Error(L"Error creating snapshot for enumeration", hr) : hr;
    });
}

}  // namespace kestrine
