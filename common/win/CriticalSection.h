// A recursive Win32 critical section, a slim lock, and their scope guards.
#pragma once

#include <windows.h>

namespace win {

class CriticalSection {
public:
    // Plain initialisation: collections create several sections each, by the hundred
    // thousand, and asking for no debug information made Wine's release of them slower.
    CriticalSection() { InitializeCriticalSection(&section_); }
    ~CriticalSection() { DeleteCriticalSection(&section_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { EnterCriticalSection(&section_); }
    // False, without waiting, while another thread holds it.
    bool TryEnter() { return TryEnterCriticalSection(&section_) != FALSE; }
    void Leave() { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

// A slim reader/writer lock taken exclusively: no allocation, no initialization cost,
// not recursive. For fields that are only read or replaced while it is held.
class SlimLock {
public:
    SlimLock() = default;
    SlimLock(const SlimLock&) = delete;
    SlimLock& operator=(const SlimLock&) = delete;

    void Enter() { AcquireSRWLockExclusive(&lock_); }
    void Leave() { ReleaseSRWLockExclusive(&lock_); }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
};

template <class Section>
class LockOf {
public:
    explicit LockOf(Section& section) : section_(section) { section_.Enter(); }
    ~LockOf() { section_.Leave(); }
    LockOf(const LockOf&) = delete;
    LockOf& operator=(const LockOf&) = delete;

private:
    Section& section_;
};

using Lock = LockOf<CriticalSection>;
using SlimGuard = LockOf<SlimLock>;

}  // namespace win
