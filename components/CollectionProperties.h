// The properties that List and Dictionary share: Name, Delimiter, the lazily created
// Attributes dictionary and the Parent reference. They have a lock of their own, held
// only while a field is read or replaced, never while another object is called.
#pragma once

#include "Kestrine.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <win/CriticalSection.h>

#include <optional>
#include <string>

namespace kestrine {

// The delimiter of a new collection's text form.
inline constexpr wchar_t kDefaultDelimiter[] = L";";

class CollectionProperties {
public:
    // Null until a name is stored; a null or empty name is stored as an empty string.
    HRESULT GetName(BSTR* name) const;
    HRESULT PutName(BSTR name);

    std::wstring Delimiter() const;
    HRESULT GetDelimiter(BSTR* delimiter) const;
    // False (and no change) for a null or empty delimiter.
    bool PutDelimiter(BSTR delimiter);

    // Creates the attributes dictionary on first use; a creation failure is answered.
    HRESULT GetAttributes(IDictionary** attributes);
    // True when the attributes dictionary exists and holds an entry; never creates it.
    HRESULT HasAttributes(VARIANT_BOOL* has) const;
    // Empties the attributes dictionary when there is one.
    void ClearAttributes() const;

    HRESULT GetParent(IDispatch** parent) const;
    void PutParent(IDispatch* parent);

    // Drops the attributes dictionary and the parent (the owner is going away).
    void Release();

private:
    com::ComPtr<IDictionary> Attributes() const;

    mutable win::SlimLock section_;
    std::optional<std::wstring> name_;  // none until a name is stored
    std::wstring delimiter_ = kDefaultDelimiter;
    com::ComPtr<IDictionary> attributes_;
    com::ComPtr<IDispatch> parent_;
};

}  // namespace kestrine
