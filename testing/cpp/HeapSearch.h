// Whether bytes occur in a block of the process's heaps, in use or freed: for tests that
// show a secret's copies are wiped before their memory is given back.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>

namespace testing_support {

inline bool FoundInHeaps(const void* bytes, size_t length) {
    const char* wanted = static_cast<const char*>(bytes);
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    bool found = false;
    for (DWORD i = 0; i < count && i < 256 && !found; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (!found && HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & (PROCESS_HEAP_REGION | PROCESS_HEAP_UNCOMMITTED_RANGE)) continue;
            const char* begin = static_cast<const char*>(entry.lpData);
            found = std::search(begin, begin + entry.cbData, wanted, wanted + length) != begin + entry.cbData;
        }
        HeapUnlock(heaps[i]);
    }
    return found;
}

}  // namespace testing_support
