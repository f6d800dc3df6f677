// IEnumVARIANT over a snapshot of values: what a collection's _NewEnum hands out, so
// that a running enumeration is not affected by later changes of the collection.
#pragma once

#include <windows.h>
#include "Variant.h"

#include <oaidl.h>

#include <memory>
#include <vector>

namespace com {

using VariantSnapshot = std::vector<Variant>;

// A new enumerator over `items` (shared with its clones); keeps the module loaded
// while it lives.
HRESULT CreateVariantEnumerator(std::shared_ptr<const VariantSnapshot> items, IUnknown** out);

}  // namespace com
