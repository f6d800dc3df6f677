// The base of the library's classes: the toolkit's automation object behind its barrier
// (see com/Barrier.h, generated for the library's interfaces in KestrineBarriers.h), plus
// this library's error reporting for the class (its CLSID, from Derived::ClassId()) and
// its interface.
#pragma once

#include "ErrorReporting.h"
#include "KestrineBarriers.h"
#include "resource.h"

#include <com/Object.h>

#include <exception>
#include <new>

namespace kestrine {

template <class Derived, class Interface>
class KestrineObject : public com::AutomationObject<Derived, Interface> {
protected:
    KestrineObject() { this->ExposeThrough(&barrier_); }

    HRESULT Error(UINT stringId, HRESULT hr) const {
        return ReportErrorInfo(Derived::ClassId(), stringId, __uuidof(Interface), hr);
    }
    HRESULT Error(const wchar_t* text, HRESULT hr) const {
        return ReportErrorInfo(Derived::ClassId(), text, __uuidof(Interface), hr);
    }
    HRESULT OutOfMemory() const { return Error(L"Out of memory", E_OUTOFMEMORY); }

    // The answer for the exception being handled (call it in a catch block only), as every
    // member gives it at the barrier: running out of memory is E_OUTOFMEMORY, another
    // standard-library failure E_FAIL with its message, anything else E_FAIL with the
    // "unrecognized exception" text.
    HRESULT ThrownFailure() const noexcept {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            return OutOfMemory();
        } catch (const std::exception& e) {
            return ReportErrorInfo(Derived::ClassId(), e.what(), __uuidof(Interface), E_FAIL);
        } catch (...) {
            return Error(IDS_UNRECOGNIZED_EXCEPTION, E_FAIL);
        }
    }

    // Runs a member's work with the barrier's answers to exceptions.
    template <class Work>
    HRESULT Trapped(Work&& work) const {
        try {
            return work();
        } catch (...) {
            return ThrownFailure();
        }
    }

    // The same for members whose every failure is reported as an unrecognized one.
    template <class Work>
    HRESULT TrappedAsUnrecognized(Work&& work) const {
        try {
            work();
            return S_OK;
        } catch (...) {
            return Error(IDS_UNRECOGNIZED_EXCEPTION, E_FAIL);
        }
    }

private:
    friend class com::BarrierBase<Interface, KestrineObject>;

    com::Barrier<Interface, KestrineObject> barrier_{*this};
};

// A member's VARIANT_BOOL result.
inline VARIANT_BOOL AsVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// True as a member's 32-bit BOOL result: VARIANT_TRUE's value, so that a script's
// comparison with True holds (1 would read as a number that is not True).
constexpr BOOL kScriptTrue = VARIANT_TRUE;

}  // namespace kestrine
