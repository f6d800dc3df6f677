// The rules that every Encode and Decode member of the library follows around its codec:
// null and empty inputs, the ANSI bytes in and out, and the two failures a codec can have.
#pragma once

#include "ByteText.h"
#include "ErrorReporting.h"

#include <com/Bstr.h>

#include <new>
#include <string>

namespace kestrine {

// `transform(const std::string&) -> std::string` does the coding; failures are reported
// for the class `clsid` on its interface `iid`.
template <class Transform>
HRESULT RunTextCodec(BSTR input, BSTR* result, Transform&& transform, REFCLSID clsid, REFIID iid) {
    if (!result) return E_POINTER;
    *result = nullptr;
    if (!input) return S_OK;
    try {
        const std::string coded = SysStringLen(input) ? transform(ToAnsiBytes(com::View(input))) : std::string();
        *result = coded.empty() ? SysAllocStringLen(L"", 0) : AllocBytesBstr(coded);
        if (!*result) throw std::bad_alloc();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return ReportErrorInfo(clsid, L"Out of memory", iid, E_OUTOFMEMORY);
    } catch (...) {
        return ReportErrorInfo(clsid, L"Unknown error", iid, E_FAIL);
    }
}

}  // namespace kestrine
