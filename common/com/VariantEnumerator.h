// IEnumVARIANT for a collection's _NewEnum: over a fixed snapshot of values, or over a
// source of the collection's own that yields the items by index.
#pragma once

#include <windows.h>
#include "Variant.h"

#include <oaidl.h>

#include <memory>
#include <vector>

namespace com {

using VariantSnapshot = std::vector<Variant>;

// What an enumerator walks. It is shared by an enumerator and its clones, which may run
// on different threads; a source guards itself.
class EnumerationSource {
public:
    virtual ~EnumerationSource() = default;
    virtual size_t Count() = 0;
    // Copies the item at `index` into `out`, an initialized VARIANT; S_FALSE (and `out`
    // untouched) when the index is past the last item.
    virtual HRESULT CopyItem(size_t index, VARIANT* out) = 0;
};

// A new enumerator (keeps the module loaded while it lives).
HRESULT CreateVariantEnumerator(std::shared_ptr<EnumerationSource> source, IUnknown** out);
HRESULT CreateVariantEnumerator(std::shared_ptr<const VariantSnapshot> items, IUnknown** out);

}  // namespace com
