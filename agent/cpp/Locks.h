// Scoped holds on the two kinds of lock the bridge uses.
#pragma once

#include <windows.h>

namespace agent {

// The lock and unlock functions are template arguments, so an alias fixes the matching pair. The
// lock must outlive the object. An SRWLOCK is not recursive: a thread that takes one it already
// holds can block itself forever.
template <typename Lock, void(WINAPI* Acquire)(Lock*), void(WINAPI* Release)(Lock*)>
class ScopedLock {
public:
    explicit ScopedLock(Lock& lock) : lock_(lock) { Acquire(&lock_); }
    ~ScopedLock() { Release(&lock_); }
    // A copy would release the lock a second time.
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Lock& lock_;
};

using ExclusiveLock = ScopedLock<SRWLOCK, AcquireSRWLockExclusive, ReleaseSRWLockExclusive>;
using SharedLock = ScopedLock<SRWLOCK, AcquireSRWLockShared, ReleaseSRWLockShared>;
using CriticalSectionLock = ScopedLock<CRITICAL_SECTION, EnterCriticalSection, LeaveCriticalSection>;

}  // namespace agent
