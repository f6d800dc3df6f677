// A List or Dictionary created through COM by its ProgID, as some classes hand out
// collections; a failure is reported for the calling class (`clsid`, `iid`) with the
// texts "Could not find the Kestrine.<Class> object in the registry" and "Could not
// create an Kestrine.<Class> object".
#pragma once

#include "Kestrine.h"

#include <com/ComPtr.h>

namespace kestrine {

HRESULT NewListByProgId(REFCLSID clsid, REFIID iid, com::ComPtr<IList>& list);
HRESULT NewDictionaryByProgId(REFCLSID clsid, REFIID iid, com::ComPtr<IDictionary>& dictionary);

}  // namespace kestrine
