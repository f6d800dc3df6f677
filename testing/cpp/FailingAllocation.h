// Replaces the C++ allocation functions of a test program so that, once armed with a
// budget, every allocation from the budget's end on fails (operator new throws
// std::bad_alloc, the nothrow forms give null) and is counted. Include it in exactly
// one source file of the program.
// The replacements pair malloc with free; the compiler cannot see that through the
// inlined allocation functions.
#pragma once
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <cstdlib>
#include <new>

namespace failing_allocation {

// Allocations left before memory runs out; -1 while disarmed. Once at 0 it stays there.
inline std::atomic<long> allocationsLeft{-1};
// Allocations refused since the last Arm.
inline std::atomic<long> refused{0};

inline void Arm(long budget) {
    refused = 0;
    allocationsLeft = budget;
}
inline void Disarm() { allocationsLeft = -1; }

inline bool Fails() {
    long left = allocationsLeft.load();
    while (left > 0)
        if (allocationsLeft.compare_exchange_weak(left, left - 1)) return false;
    if (left != 0) return false;
    ++refused;
    return true;
}

inline void* Allocate(std::size_t size) { return Fails() ? nullptr : std::malloc(size ? size : 1); }

}  // namespace failing_allocation

void* operator new(std::size_t size) {
    if (void* p = failing_allocation::Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return failing_allocation::Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return failing_allocation::Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
