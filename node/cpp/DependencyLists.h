// The required-dependency lists of the two resource types, in the cluster's value-list
// form, and the check that a resource has what its list requires.
#pragma once

#include "ResourceEntry.h"

namespace cluster {

// Both set `bytesNeeded` to the list's size; a buffer smaller than that gets
// ERROR_MORE_DATA, no buffer at all 0 (a size query).
DWORD BuildAgentDependencies(void* buffer, DWORD size, DWORD* bytesNeeded);
DWORD BuildZtrDependencies(void* buffer, DWORD size, DWORD* bytesNeeded);

// 0 when every dependency of the entry's list is found among the resource's own
// dependencies (recursively), else the error, after logging it.
DWORD VerifyRequiredDependencies(ResourceEntry& entry);

}  // namespace cluster
