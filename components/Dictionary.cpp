/*
 * Keeps string keys and VARIANT items in two parallel stores, where an entry has the same slot
 * number in both, and finds that slot through a hash index built over the keys store. New entries
 * go in through Append and single entries leave through Erase, which keep the stores and the index
 * in step. Both lists share the dictionary's critical section, and it must be held from finding a
 * slot until its last use, because an erase may renumber slots. The text, XML and merge members
 * are built on these operations.
 */
#include "Dictionary.h"

#include "Arguments.h"
#include "CollectionXml.h"

#include <com/Bstr.h>
#include <com/Object.h>
#include <com/Variant.h>

#include <new>

namespace kestrine {

// Runs after the critical section is released: the members declare their ListRelock outside the
// lambda that takes the lock, so it is destroyed last.
Dictionary::ListRelock::~ListRelock() {
    owner_.keys_->RestoreOwnerLock();
    owner_.items_->RestoreOwnerLock();
}

// Both lists get the same section, so a lock taken here also covers them, and shared ownership
// keeps it alive for a list that outlives the dictionary. The index comes last because it is built
// over the keys store.
HRESULT Dictionary::FinalConstruct() {
    section_ = std::make_shared<win::CriticalSection>();
    HRESULT hr = com::CreateObject(keys_, [&](List& list) { list.TakeOwner(section_, List::OwnerLock::KeysList); });
    if (SUCCEEDED(hr))
        hr = com::CreateObject(items_, [&](List& list) { list.TakeOwner(section_, List::OwnerLock::ItemsList); });
    if (FAILED(hr)) return Error(L"Failed to create List objects", hr);
    index_.emplace(keys_->OwnerStore());
    return AggregateFreeThreadedMarshaler();
}

void Dictionary::FinalRelease() {
    // A set index proves that the section and both lists exist, since FinalConstruct fills it only
    // after them; a construction that failed earlier has nothing to empty.
    if (index_) {
        // A client may still hold Keys or Items: they stay, empty and locked.
        win::Lock lock(*section_);
        keys_->OwnerStore().Clear();
        items_->OwnerStore().Clear();
        index_->Clear();
    }
    properties_.ClearAttributes();
    properties_.Release();
    keys_.Reset();
    items_.Reset();
    CollectionObject::FinalRelease();
}

// Adds the entry to both stores, then indexes it. A failing step takes back those before it: if
// the items store refuses, the key is dropped again; if the index refuses, key and item both are.
// The caller must have found the key absent, as duplicates are not checked here.
HRESULT Dictionary::Append(BSTR key, uint32_t hash, com::Variant& item) {
    VariantStore& keys = keys_->OwnerStore();
    VariantStore& items = items_->OwnerStore();
    com::Variant keyValue = com::Variant::FromString(com::View(key));
    uint32_t slot = 0;
    uint32_t itemSlot = 0;
    // A null bstrVal means the key's text could not be allocated; nothing has been stored by then.
    HRESULT hr = keyValue.bstrVal ? keys.Append(keyValue, &slot) : E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) {
        hr = items.Append(item, &itemSlot);
        if (FAILED(hr)) keys.DropLast();
    }
    if (SUCCEEDED(hr)) {
        hr = index_->Add(hash, slot);
        if (FAILED(hr)) {
            keys.DropLast();
            items.DropLast();
        }
    }
    return FAILED(hr) ? Error(L"Out of memory attempting to allocate new block", hr) : S_OK;
}

HRESULT Dictionary::Erase(uint32_t hash, uint32_t slot) {
    VariantStore& keys = keys_->OwnerStore();
    VariantStore& items = items_->OwnerStore();
    // Everything that needs memory first, for both lists; then nothing can fail, and
    // both lists erase alike, so that their slots stay in step.
    bool keysCanLeaveHole = false;
    bool itemsCanLeaveHole = false;
    HRESULT hr = keys.PrepareErase(slot, &keysCanLeaveHole);
    if (SUCCEEDED(hr)) hr = items.PrepareErase(slot, &itemsCanLeaveHole);
    if (FAILED(hr)) return Error(L"Out of memory attempting to allocate new block", hr);
    // One answer for both stores: if only keys could leave a hole and did so alone, later keys and
    // items would no longer share slots.
    const bool leaveHole = keysCanLeaveHole && itemsCanLeaveHole;
    // The index entry must go while the slot still has its old number, because the commits below
    // may renumber it.
    index_->Remove(hash, slot);
    keys.CommitErase(slot, leaveHole);
    items.CommitErase(slot, leaveHole);
    // Example: live slots 0, 2 and 3 become 0, 1 and 2 when the holes close, so an index still
    // naming slot 3 would point past the last entry.
    if (keys.Generation() != slotGeneration_) {  // the lists squeezed out their holes
        index_->Rebuild();  // within the table's present size: allocates nothing
        slotGeneration_ = keys.Generation();
    }
    return S_OK;
}

// Copies the entries under the lock so that the text can be written from the copy without holding
// it.
std::vector<TextEntry> Dictionary::Snapshot() {
    std::vector<TextEntry> entries;
    win::Lock lock(*section_);
    VariantStore& items = items_->OwnerStore();
    entries.resize(keys_->OwnerStore().Count());
    // Counts entries apart from slots, since slots may have gaps: live slots 0 and 2 fill entries
    // 0 and 1.
    size_t next = 0;
    keys_->OwnerStore().ForEach([&](uint32_t slot, const VARIANT& key) {
        TextEntry& entry = entries[next++];
        if (FAILED(com::CopyVariant(&entry.key, key)) || FAILED(com::CopyVariant(&entry.item, items.Slot(slot))))
            throw std::bad_alloc();
    });
    return entries;
}

// SysStringLen gives 0 for a null BSTR too, so null and empty keys are refused alike.
HRESULT Dictionary::KeyRequired(BSTR key, const wchar_t* text) const {
    return SysStringLen(key) == 0 ? Error(text, DISP_E_PARAMNOTOPTIONAL) : S_OK;
}

// An empty key asks for the whole dictionary as text, and the caller's VARIANT then owns that
// string. A missing key is no error: the item stays VT_EMPTY and the result is S_OK.
STDMETHODIMP Dictionary::get_Item(BSTR key, VARIANT* item) {
    if (!item) return E_POINTER;
    VariantInit(item);
    if (SysStringLen(key) == 0) {
        BSTR text = nullptr;
        const HRESULT hr = get_AsString(&text);
        if (SUCCEEDED(hr)) {
            item->vt = VT_BSTR;
            item->bstrVal = text;
        }
        return hr;
    }
    return Trapped([&]() -> HRESULT {
        win::Lock lock(*section_);
        const auto slot = index_->Find(com::View(key));
        return slot ? com::CopyVariant(item, items_->OwnerStore().Slot(*slot)) : S_OK;
    });
}

STDMETHODIMP Dictionary::put_Item(BSTR key, VARIANT item) { return PutItem(key, item); }
STDMETHODIMP Dictionary::putref_Item(BSTR key, VARIANT item) { return PutItem(key, item); }

// Serves both kinds of assignment. An empty key loads the dictionary from the item, the
// counterpart of reading with an empty key.
HRESULT Dictionary::PutItem(BSTR key, const VARIANT& item) {
    const ListRelock relock(*this);
    return Trapped([&]() -> HRESULT {
        if (SysStringLen(key) == 0) return LoadFromItem(item, L"Dictionary can only be loaded from a string.");
        com::Variant stored;
        // The copy is made before the lock and before any change, so a value that cannot be copied
        // leaves the dictionary as it was.
        HRESULT hr = stored.CopyFrom(item);
        if (FAILED(hr)) return hr;
        win::Lock lock(*section_);
        // Hashed under the lock because the result depends on the case setting, which
        // put_CaseSensitiveKeys changes under the same lock.
        const uint32_t hash = index_->Hash(com::View(key));
        if (const auto slot = index_->Find(com::View(key), hash)) {
            items_->OwnerStore().Replace(*slot, stored);
            return S_OK;
        }
        // The setting matters for new keys only; replacing an existing item has already returned,
        // and Add does not consult it.
        if (!assignmentAdds_)
            return Error(L"Assignment attempt for non-existing key denied due to setting of AssignmentAdds property",
                         E_ACCESSDENIED);
        return Append(key, hash, stored);
    });
}

STDMETHODIMP Dictionary::get_Count(LONG* count) {
    if (!count) return E_POINTER;
    win::Lock lock(*section_);
    *count = static_cast<LONG>(keys_->OwnerStore().Count());
    return S_OK;
}

// Unlike assignment, refuses a key that is already present and leaves its item alone.
STDMETHODIMP Dictionary::Add(BSTR key, VARIANT item) {
    const ListRelock relock(*this);
    if (const HRESULT hr = KeyRequired(key); FAILED(hr)) return hr;
    return Trapped([&]() -> HRESULT {
        com::Variant stored;
        const HRESULT hr = stored.CopyFrom(item);
        if (FAILED(hr)) return hr;
        win::Lock lock(*section_);
        const uint32_t hash = index_->Hash(com::View(key));
        if (index_->Find(com::View(key), hash)) return Error(IDS_KEY_EXISTS, E_ACCESSDENIED);
        return Append(key, hash, stored);
    });
}

STDMETHODIMP Dictionary::Remove(BSTR key) {
    const ListRelock relock(*this);
    if (const HRESULT hr = KeyRequired(key); FAILED(hr)) return hr;
    return Trapped([&]() -> HRESULT {
        win::Lock lock(*section_);
        const uint32_t hash = index_->Hash(com::View(key));
        const auto slot = index_->Find(com::View(key), hash);
        if (!slot) return Error(IDS_KEY_MISSING, DISP_E_BADINDEX);
        return Erase(hash, *slot);
    });
}

STDMETHODIMP Dictionary::Clear() {
    const ListRelock relock(*this);
    return Trapped([&]() -> HRESULT {
        {
            // The block ends the lock before the attributes are cleared.
            win::Lock lock(*section_);
            keys_->OwnerStore().Clear();
            items_->OwnerStore().Clear();
            index_->Clear();
            // Takes over the generation as it stands after clearing, so that the next Erase does
            // not mistake an older change for holes squeezed out just then.
            slotGeneration_ = keys_->OwnerStore().Generation();
        }
        properties_.ClearAttributes();
        return S_OK;
    });
}

STDMETHODIMP Dictionary::get_Exists(BSTR key, VARIANT_BOOL* exists) {
    if (!exists) return E_POINTER;
    if (const HRESULT hr = KeyRequired(key); FAILED(hr)) return hr;
    return TrappedAsUnrecognized([&]() {
        win::Lock lock(*section_);
        *exists = AsVariantBool(index_->Find(com::View(key)).has_value());
    });
}

// Hands out the live list, not a copy, with a reference that the caller must release; later
// changes to the dictionary show in it.
STDMETHODIMP Dictionary::get_Keys(IList** keys) {
    if (!keys) return E_POINTER;
    *keys = keys_->Exposed();
    (*keys)->AddRef();
    return S_OK;
}

STDMETHODIMP Dictionary::get_Items(IList** items) {
    if (!items) return E_POINTER;
    *items = items_->Exposed();
    (*items)->AddRef();
    return S_OK;
}

// Renames in place: the slot is kept, so the entry's position and item do not change. The new key
// is checked first, so renaming "abc" to "ABC" while case is folded is refused as an existing key.
STDMETHODIMP Dictionary::put_Key(BSTR key, BSTR newKey) {
    const ListRelock relock(*this);
    if (const HRESULT hr = KeyRequired(key); FAILED(hr)) return hr;
    if (const HRESULT hr = KeyRequired(newKey, L"NewKey cannot be null or an empty string"); FAILED(hr)) return hr;
    return Trapped([&]() -> HRESULT {
        com::Variant renamed = com::Variant::FromString(com::View(newKey));
        win::Lock lock(*section_);
        const uint32_t newHash = index_->Hash(com::View(newKey));
        if (index_->Find(com::View(newKey), newHash)) return Error(IDS_KEY_EXISTS, E_ACCESSDENIED);
        const uint32_t oldHash = index_->Hash(com::View(key));
        const auto slot = index_->Find(com::View(key), oldHash);
        if (!slot) return Error(IDS_KEY_MISSING, DISP_E_BADINDEX);
        // The old hash must leave the index before the key text changes, and the new one enters
        // only once the store holds the new key.
        index_->Remove(oldHash, *slot);
        keys_->OwnerStore().Replace(*slot, renamed);
        return index_->Add(newHash, *slot);  // the entry just freed leaves room: never grows
    });
}

// Turns the slot into a 1-based position, leaving 0 free to mean a missing key. With slot 1 a
// hole, slot 2 is position 2.
STDMETHODIMP Dictionary::get_IndexOf(BSTR key, LONG* index) {
    if (!index) return E_POINTER;
    if (const HRESULT hr = KeyRequired(key); FAILED(hr)) return hr;
    return TrappedAsUnrecognized([&]() {
        win::Lock lock(*section_);
        const auto slot = index_->Find(com::View(key));
        *index = slot ? static_cast<LONG>(keys_->OwnerStore().PositionOf(*slot)) : 0;
    });
}

STDMETHODIMP Dictionary::get_CaseSensitiveKeys(VARIANT_BOOL* value) {
    if (!value) return E_POINTER;
    win::Lock lock(*section_);
    *value = AsVariantBool(caseSensitive_);
    return S_OK;
}

STDMETHODIMP Dictionary::put_CaseSensitiveKeys(VARIANT_BOOL value) {
    win::Lock lock(*section_);
    // Keys already indexed were hashed under the old folding rule and could be missed under the
    // new one, hence the demand for an empty dictionary.
    if (keys_->OwnerStore().Count() != 0)
        return Error(L"CaseSensitiveKeys property can only be set when the dictionary is empty", E_ACCESSDENIED);
    // Only VARIANT_TRUE, which is -1, turns the setting on; a plain 1 turns it off.
    caseSensitive_ = value == VARIANT_TRUE;
    index_->SetCaseSensitive(caseSensitive_);
    return S_OK;
}

STDMETHODIMP Dictionary::get_AssignmentAdds(VARIANT_BOOL* value) {
    if (!value) return E_POINTER;
    win::Lock lock(*section_);
    *value = AsVariantBool(assignmentAdds_);
    return S_OK;
}

STDMETHODIMP Dictionary::put_AssignmentAdds(VARIANT_BOOL value) {
    win::Lock lock(*section_);
    assignmentAdds_ = value == VARIANT_TRUE;
    return S_OK;
}

STDMETHODIMP Dictionary::get_Attributes(IDictionary** attributes) { return properties_.GetAttributes(attributes); }

STDMETHODIMP Dictionary::get_XML(VARIANT* xml) {
    if (!xml) return E_POINTER;
    VariantInit(xml);
    return Trapped([&]() -> HRESULT {
        BSTR text = nullptr;
        HRESULT hr = S_OK;
        {
            // Held for the whole write, so the XML shows one consistent state; a critical section
            // lets its own thread enter again when the writer calls back into this object.
            win::Lock lock(*section_);
            hr = WriteDictionaryXml(this, &text);
        }
        if (FAILED(hr)) return NestingChecked(hr);
        xml->vt = VT_BSTR;
        xml->bstrVal = text;
        return S_OK;
    });
}

STDMETHODIMP Dictionary::put_XML(VARIANT xml) {
    return Trapped([&]() -> HRESULT {
        // Old content goes first, so an unusable argument or an empty text leaves an empty
        // dictionary.
        Clear();
        com::Variant text;
        if (FAILED(text.ChangeToString(xml))) return Error(L"Invalid parameter.", E_INVALIDARG);
        const std::wstring_view content = com::View(text.bstrVal);
        if (content.empty()) return S_OK;
        // The very first character decides: "<" means XML, anything else, even a leading space,
        // the text form.
        if (content.front() != L'<') return put_AsString(text.bstrVal);
        const XmlLoadResult loaded = LoadDictionaryXml(this, content);
        return loaded.text ? Error(loaded.text, loaded.hr) : loaded.hr;
    });
}

STDMETHODIMP Dictionary::get_AsString(BSTR* text) {
    return WriteText(text, [&](BSTR* out) { return WriteDictionaryText(Snapshot(), properties_.Delimiter(), out); });
}

STDMETHODIMP Dictionary::put_AsString(BSTR text) {
    return Trapped([&]() {
        return NestingChecked(LoadDictionaryText(this, com::View(text), properties_.Delimiter()));
    });
}

// Adds the entries whose keys are missing here and keeps existing items: a=1 merged with a=2 and
// b=3 gives a=1 and b=3.
STDMETHODIMP Dictionary::Union(VARIANT dictionaryOrString) {
    return Trapped([&]() -> HRESULT {
        // The dictionary an argument holds, however a script passed it (by value, by
        // reference, or as a reference to a VARIANT); else its text.
        com::ComPtr<IDictionary> source = ObjectAs<IDictionary>(dictionaryOrString);
        if (!source) {
            com::ComPtr<Dictionary> loaded;
            const HRESULT hr = com::CreateObject(loaded);
            if (FAILED(hr)) return hr;
            // A text that does not load merges what it loaded; memory that ran out is no
            // such text: nothing is merged, and the caller hears of it.
            com::Variant text;
            if (SUCCEEDED(text.ChangeToString(dictionaryOrString)) && loaded->put_XML(text) == E_OUTOFMEMORY)
                return E_OUTOFMEMORY;
            source = com::ComPtr<IDictionary>(loaded.Get());
        }
        com::ComPtr<IList> keys;
        com::ComPtr<IList> items;
        LONG count = 0;
        HRESULT hr = source->get_Count(&count);
        if (SUCCEEDED(hr)) hr = source->get_Keys(keys.Put());
        if (SUCCEEDED(hr)) hr = source->get_Items(items.Put());
        for (LONG i = 1; SUCCEEDED(hr) && i <= count; ++i) {
            com::Variant key;
            com::Variant item;
            hr = keys->get_Item(i, &key);
            if (SUCCEEDED(hr)) hr = items->get_Item(i, &item);
            // A key that is not a string ends the merge without an error, and the entries added
            // before it stay.
            if (FAILED(hr) || key.vt != VT_BSTR) break;
            VARIANT_BOOL exists = VARIANT_FALSE;
            hr = get_Exists(key.bstrVal, &exists);
            if (SUCCEEDED(hr) && exists != VARIANT_TRUE) hr = Add(key.bstrVal, item);
        }
        return hr;
    });
}

// Enumerates the keys, not the items.
STDMETHODIMP Dictionary::get__NewEnum(IUnknown** enumerator) { return keys_->get__NewEnum(enumerator); }

}  // namespace kestrine
