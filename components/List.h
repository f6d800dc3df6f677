// List: the library's ordered collection of VARIANT items with 1-based positions, its
// text form, name, attributes and parent. A Dictionary keeps its keys and items in two
// lists of its own, locked against clients for their whole life and changed by the
// dictionary through the owner path below.
#pragma once

#include "CollectionObject.h"
#include "Kestrine.h"
#include "VariantStore.h"

#include <com/VariantEnumerator.h>
#include <win/CriticalSection.h>

#include <atomic>
#include <memory>

namespace kestrine {

class List final : public CollectionObject<List, IList> {
public:
    static const CLSID& ClassId() { return CLSID_List; }
    // The members that scripts call in loops (FastCalls.cpp).
    static com::FastMembers FastCalls();

    // IList
    STDMETHODIMP get_Item(LONG index, VARIANT* item) override;
    STDMETHODIMP put_Item(LONG index, VARIANT item) override;
    STDMETHODIMP putref_Item(LONG index, VARIANT item) override;
    STDMETHODIMP get_Count(LONG* count) override;
    STDMETHODIMP Add(VARIANT item, LONG* position) override;
    STDMETHODIMP Remove(LONG index) override;
    STDMETHODIMP Clear() override;
    STDMETHODIMP InsertBefore(LONG index, VARIANT item) override;
    STDMETHODIMP InsertAfter(LONG index, VARIANT item) override;
    STDMETHODIMP get_AssignmentAdds(VARIANT_BOOL* value) override;
    STDMETHODIMP put_AssignmentAdds(VARIANT_BOOL value) override;
    STDMETHODIMP get_Attributes(IDictionary** attributes) override;
    STDMETHODIMP get_AsString(BSTR* text) override;
    STDMETHODIMP put_AsString(BSTR text) override;
    STDMETHODIMP get_XML(VARIANT* xml) override;
    STDMETHODIMP put_XML(VARIANT xml) override;
    STDMETHODIMP get__NewEnum(IUnknown** enumerator) override;

    // The owner path. An owning Dictionary hands the list its own critical section, so
    // that the dictionary's changes to its two lists are one step for every reader,
    // and locks the list against clients: a keys list against any change, an items
    // list against adding and removing (its items may still be assigned).
    enum class OwnerLock { KeysList, ItemsList };
    // Before the list's final construction (com::CreateObject's preparation step).
    void TakeOwner(std::shared_ptr<win::CriticalSection> section, OwnerLock lock);
    // The items, for the owner while it holds the shared critical section.
    VariantStore& OwnerStore() { return store_; }
    // After each change of the owner: AssignmentAdds back to TRUE, as a locked list
    // has it, whatever a client set since.
    void RestoreOwnerLock() { assignmentAdds_ = true; }

protected:
    HRESULT FinalConstruct() override;
    void FinalRelease() override;

private:
    HRESULT PutItem(LONG index, const VARIANT& item);
    HRESULT Insert(LONG index, const VARIANT& item, bool after);
    // The lock checks of the members that add or remove: E_ACCESSDENIED with the text
    // of the lock, or `addRemoveResult` for the add-or-remove lock where a member
    // answers that one with another code.
    HRESULT CheckLocks(HRESULT addRemoveResult = E_ACCESSDENIED) const;
    HRESULT EnsureSize(LONG position);
    com::VariantSnapshot Snapshot();

    std::shared_ptr<win::CriticalSection> section_;
    VariantStore store_;
    std::atomic<bool> updateLocked_{false};
    std::atomic<bool> addRemoveLocked_{false};
    std::atomic<bool> assignmentAdds_{true};
};

}  // namespace kestrine
