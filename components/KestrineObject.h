// The base of the library's classes: the toolkit's automation object plus this
// library's error reporting for the class (its CLSID, from Derived::ClassId()) and
// its interface.
#pragma once

#include "ErrorReporting.h"
#include "resource.h"

#include <com/Object.h>

#include <exception>
#include <new>

namespace kestrine {

template <class Derived, class Interface>
class KestrineObject : public com::AutomationObject<Derived, Interface> {
protected:
    HRESULT Error(UINT stringId, HRESULT hr) const {
        return ReportErrorInfo(Derived::ClassId(), stringId, __uuidof(Interface), hr);
    }
    HRESULT Error(const wchar_t* text, HRESULT hr) const {
        return ReportErrorInfo(Derived::ClassId(), text, __uuidof(Interface), hr);
    }

    // Runs a member's work so that no C++ exception leaves through the COM boundary:
    // running out of memory becomes E_OUTOFMEMORY, another standard-library failure
    // E_FAIL with its message, anything else E_FAIL with the "unrecognized exception"
    // text.
    template <class Work>
    HRESULT Trapped(Work&& work) const {
        try {
            return work();
        } catch (const std::bad_alloc&) {
            return Error(L"Out of memory", E_OUTOFMEMORY);
        } catch (const std::exception& e) {
            return ReportErrorInfo(Derived::ClassId(), e.what(), __uuidof(Interface), E_FAIL);
        } catch (...) {
            return Error(IDS_UNRECOGNIZED_EXCEPTION, E_FAIL);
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
};

// A member's VARIANT_BOOL result.
inline VARIANT_BOOL AsVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace kestrine
