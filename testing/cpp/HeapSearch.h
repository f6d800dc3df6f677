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

// Whether the middle of a secret text (40 characters from the 32nd) is in the heaps: a
// freed block's first bytes may hold the heap's own links, which break a copy there. Look
// for everything before a failure report allocates over freed blocks. The text must be
// at least 72 characters long.
template <class Char, size_t N>
bool MiddleFoundInHeaps(const Char (&text)[N]) {
    static_assert(N > 72, "a text of at least 72 characters");
    return FoundInHeaps(text + 32, 40 * sizeof(Char));
}

// The ASCII characters of a text as single bytes, in a buffer on the caller's stack (not
// in a heap, so the search cannot find the needle itself).
template <size_t N>
void Narrowed(const wchar_t (&text)[N], char (&bytes)[N]) {
    for (size_t i = 0; i < N; ++i) bytes[i] = static_cast<char>(text[i]);
}

}  // namespace testing_support
