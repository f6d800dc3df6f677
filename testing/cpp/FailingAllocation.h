// Replaces the C++ allocation functions of a test program so that, once armed with a
// budget, every allocation from the budget's end on fails (operator new throws
// std::bad_alloc, the nothrow forms give null) and is counted; or, armed for one failure,
// only the allocation at the budget's end fails (as when memory comes back). With
// RouteStringAllocations, the program's calls of OLE Automation's string allocations and
// VARIANT copies fail alike. Include it in exactly one source file of the program (the
// library under test linked into it).
// The replacements pair malloc with free; the compiler cannot see that through the
// inlined allocation functions.
#pragma once
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "ImportSlots.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace failing_allocation {

// Allocations left before memory runs out; -1 while disarmed. Once at 0 it stays there,
// unless only one allocation is to fail.
inline std::atomic<long> allocationsLeft{-1};
inline std::atomic<bool> onlyOneFails{false};
// Allocations refused since the last Arm, and of them those of strings and VARIANTs.
inline std::atomic<long> refused{0};
inline std::atomic<long> refusedStrings{0};

inline void Arm(long budget, bool onlyOne = false) {
    refused = 0;
    refusedStrings = 0;
    onlyOneFails = onlyOne;
    allocationsLeft = budget;
}
inline void Disarm() { allocationsLeft = -1; }

inline bool Fails() {
    long left = allocationsLeft.load();
    while (left > 0)
        if (allocationsLeft.compare_exchange_weak(left, left - 1)) return false;
    if (left != 0) return false;
    if (onlyOneFails) allocationsLeft = -1;
    ++refused;
    return true;
}

inline bool StringFails() {
    if (!Fails()) return false;
    ++refusedStrings;
    return true;
}

inline void* Allocate(std::size_t size) { return Fails() ? nullptr : std::malloc(size ? size : 1); }

// The system's functions, as the program's import slots held them.
struct Real {
    decltype(&SysAllocString) sysAllocString = nullptr;
    decltype(&SysAllocStringLen) sysAllocStringLen = nullptr;
    decltype(&SysAllocStringByteLen) sysAllocStringByteLen = nullptr;
    decltype(&SysReAllocString) sysReAllocString = nullptr;
    decltype(&SysReAllocStringLen) sysReAllocStringLen = nullptr;
    decltype(&VariantCopy) variantCopy = nullptr;
    decltype(&VariantCopyInd) variantCopyInd = nullptr;
    decltype(&VariantChangeType) variantChangeType = nullptr;
    decltype(&VariantChangeTypeEx) variantChangeTypeEx = nullptr;
};
inline Real real;

// A copy of a string (or of a string by reference) or of an array allocates one.
inline bool CopyAllocates(const VARIANT* source) {
    return source && (source->vt == VT_BSTR || source->vt == (VT_BSTR | VT_BYREF) || (source->vt & VT_ARRAY));
}

inline BSTR WINAPI FailingSysAllocString(const OLECHAR* text) {
    return StringFails() ? nullptr : real.sysAllocString(text);
}
inline BSTR WINAPI FailingSysAllocStringLen(const OLECHAR* text, UINT length) {
    return StringFails() ? nullptr : real.sysAllocStringLen(text, length);
}
inline BSTR WINAPI FailingSysAllocStringByteLen(LPCSTR text, UINT length) {
    return StringFails() ? nullptr : real.sysAllocStringByteLen(text, length);
}
inline INT WINAPI FailingSysReAllocString(BSTR* text, const OLECHAR* from) {
    return StringFails() ? FALSE : real.sysReAllocString(text, from);
}
inline INT WINAPI FailingSysReAllocStringLen(BSTR* text, const OLECHAR* from, UINT length) {
    return StringFails() ? FALSE : real.sysReAllocStringLen(text, from, length);
}
inline HRESULT WINAPI FailingVariantCopy(VARIANTARG* target, VARIANTARG* source) {
    if (CopyAllocates(source) && StringFails()) {
        VariantClear(target);
        return E_OUTOFMEMORY;
    }
    return real.variantCopy(target, source);
}
inline HRESULT WINAPI FailingVariantCopyInd(VARIANT* target, VARIANTARG* source) {
    if (CopyAllocates(source) && StringFails()) {
        VariantClear(target);
        return E_OUTOFMEMORY;
    }
    return real.variantCopyInd(target, source);
}
// A conversion to a string allocates it. (The target is left as it was, as the system
// leaves it after a failed conversion.)
inline HRESULT WINAPI FailingVariantChangeType(VARIANTARG* target, VARIANTARG* source, USHORT flags,
                                               VARTYPE type) {
    if (type == VT_BSTR && StringFails()) return E_OUTOFMEMORY;
    return real.variantChangeType(target, source, flags, type);
}
inline HRESULT WINAPI FailingVariantChangeTypeEx(VARIANTARG* target, VARIANTARG* source, LCID locale,
                                                 USHORT flags, VARTYPE type) {
    if (type == VT_BSTR && StringFails()) return E_OUTOFMEMORY;
    return real.variantChangeTypeEx(target, source, locale, flags, type);
}

template <class Function>
void Route(void** slot, Function replacement, Function& saved) {
    saved = reinterpret_cast<Function>(testing_support::ReplaceImportSlot(slot, reinterpret_cast<void*>(replacement)));
}

// Points this program's import slots of the functions above at the failing forms, once;
// answers the names routed (each bit one function of Real, in its order).
inline unsigned RouteStringAllocations() {
    static const unsigned routed = [] {
        unsigned bits = 0;
        const HMODULE program = GetModuleHandleW(nullptr);
        testing_support::ForEachImportSlot(program, "oleaut32.dll", [&](const char* name, void** slot) {
            const auto is = [&](const char* wanted, unsigned bit) {
                if (std::strcmp(name, wanted) != 0) return false;
                bits |= 1u << bit;
                return true;
            };
            if (is("SysAllocString", 0)) Route(slot, &FailingSysAllocString, real.sysAllocString);
            else if (is("SysAllocStringLen", 1)) Route(slot, &FailingSysAllocStringLen, real.sysAllocStringLen);
            else if (is("SysAllocStringByteLen", 2))
                Route(slot, &FailingSysAllocStringByteLen, real.sysAllocStringByteLen);
            else if (is("SysReAllocString", 3)) Route(slot, &FailingSysReAllocString, real.sysReAllocString);
            else if (is("SysReAllocStringLen", 4))
                Route(slot, &FailingSysReAllocStringLen, real.sysReAllocStringLen);
            else if (is("VariantCopy", 5)) Route(slot, &FailingVariantCopy, real.variantCopy);
            else if (is("VariantCopyInd", 6)) Route(slot, &FailingVariantCopyInd, real.variantCopyInd);
            else if (is("VariantChangeType", 7)) Route(slot, &FailingVariantChangeType, real.variantChangeType);
            else if (is("VariantChangeTypeEx", 8))
                Route(slot, &FailingVariantChangeTypeEx, real.variantChangeTypeEx);
        });
        return bits;
    }();
    return routed;
}

// The free-threaded marshalers this program's calls made, and the form that fails like an
// allocation (COM's own allocation is out of the replacements' reach).
inline std::atomic<long> marshalersMade{0};
inline decltype(&CoCreateFreeThreadedMarshaler) realCoCreateFreeThreadedMarshaler = nullptr;

inline HRESULT WINAPI FailingCoCreateFreeThreadedMarshaler(IUnknown* outer, IUnknown** marshaler) {
    if (Fails()) {
        if (marshaler) *marshaler = nullptr;
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = realCoCreateFreeThreadedMarshaler(outer, marshaler);
    if (SUCCEEDED(hr)) ++marshalersMade;
    return hr;
}

// Points this program's import slot of CoCreateFreeThreadedMarshaler at the counting,
// failing form, once; false when the program does not import it.
inline bool RouteMarshalerCreation() {
    static const bool routed = [] {
        bool found = false;
        testing_support::ForEachImportSlot(GetModuleHandleW(nullptr), "ole32.dll", [&](const char* name, void** slot) {
            if (std::strcmp(name, "CoCreateFreeThreadedMarshaler") != 0) return;
            Route(slot, &FailingCoCreateFreeThreadedMarshaler, realCoCreateFreeThreadedMarshaler);
            found = true;
        });
        return found;
    }();
    return routed;
}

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
