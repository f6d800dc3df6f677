// Dictionary: string keys with VARIANT items in insertion order, reachable by key or by
// 1-based position, keys matched with the ASCII letters folded unless CaseSensitiveKeys.
// The keys and items live in two List objects of the dictionary's own, which clients
// can read through Keys and Items; the key index maps each folded key to the slot its
// entry occupies in both lists.
#pragma once

#include "CollectionObject.h"
#include "CollectionText.h"
#include "Kestrine.h"
#include "KeyIndex.h"
#include "List.h"

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class Dictionary final : public CollectionObject<Dictionary, IDictionary> {
public:
    static const CLSID& ClassId() { return CLSID_Dictionary; }
    // The members that scripts call in loops (FastCalls.cpp).
    static com::FastMembers FastCalls();

    // IDictionary
    STDMETHODIMP get_Item(BSTR key, VARIANT* item) override;
    STDMETHODIMP put_Item(BSTR key, VARIANT item) override;
    STDMETHODIMP putref_Item(BSTR key, VARIANT item) override;
    STDMETHODIMP get_Count(LONG* count) override;
    STDMETHODIMP Add(BSTR key, VARIANT item) override;
    STDMETHODIMP Remove(BSTR key) override;
    STDMETHODIMP Clear() override;
    STDMETHODIMP get_Exists(BSTR key, VARIANT_BOOL* exists) override;
    STDMETHODIMP get_Keys(IList** keys) override;
    STDMETHODIMP get_Items(IList** items) override;
    STDMETHODIMP put_Key(BSTR key, BSTR newKey) override;
    STDMETHODIMP get_IndexOf(BSTR key, LONG* index) override;
    STDMETHODIMP get_CaseSensitiveKeys(VARIANT_BOOL* value) override;
    STDMETHODIMP put_CaseSensitiveKeys(VARIANT_BOOL value) override;
    STDMETHODIMP get_AssignmentAdds(VARIANT_BOOL* value) override;
    STDMETHODIMP put_AssignmentAdds(VARIANT_BOOL value) override;
    STDMETHODIMP get_Attributes(IDictionary** attributes) override;
    STDMETHODIMP get_XML(VARIANT* xml) override;
    STDMETHODIMP put_XML(VARIANT xml) override;
    STDMETHODIMP get_AsString(BSTR* text) override;
    STDMETHODIMP put_AsString(BSTR text) override;
    STDMETHODIMP Union(VARIANT dictionaryOrString) override;
    STDMETHODIMP get__NewEnum(IUnknown** enumerator) override;

protected:
    HRESULT FinalConstruct() override;
    void FinalRelease() override;

private:
    // Puts the Keys and Items lists back in their locked state when a member that
    // changes them ends, on success and on failure alike.
    class ListRelock {
    public:
        explicit ListRelock(Dictionary& owner) : owner_(owner) {}
        ~ListRelock();
        ListRelock(const ListRelock&) = delete;
        ListRelock& operator=(const ListRelock&) = delete;

    private:
        Dictionary& owner_;
    };

    HRESULT PutItem(BSTR key, const VARIANT& item);
    HRESULT KeyRequired(BSTR key, const wchar_t* text = L"Key cannot be null or an empty string") const;
    // The following run under the critical section.
    HRESULT Append(BSTR key, uint32_t hash, com::Variant& item);
    HRESULT Erase(uint32_t hash, uint32_t slot);
    std::vector<TextEntry> Snapshot();

    std::shared_ptr<win::CriticalSection> section_;
    com::ComPtr<List> keys_;
    com::ComPtr<List> items_;
    std::optional<KeyIndex> index_;  // set once the lists exist
    uint32_t slotGeneration_ = 0;  // of the keys store, when the index last followed it
    bool caseSensitive_ = false;
    bool assignmentAdds_ = true;
};

}  // namespace kestrine
