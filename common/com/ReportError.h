// Error info in the form every automation class of ours reports it: the class's
// versioned ProgID as source, the failing interface as GUID and a fixed text.
#pragma once

#include "ErrorInfo.h"

namespace com {

// HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE): the answer of a member whose subject (an open
// key, event source or file, an object argument, the caller's token) is missing.
constexpr HRESULT kInvalidHandleResult = static_cast<HRESULT>(0x80070006);

// Sets the thread's error info and answers `hr`; an `hr` of 0 (a Win32 call that failed
// without a last error) becomes DISP_E_EXCEPTION, so a failure is never reported as
// success.
inline HRESULT ReportError(const wchar_t* source, REFIID iid, const wchar_t* description, HRESULT hr) {
    if (hr == 0) hr = DISP_E_EXCEPTION;
    ErrorDetails details;
    details.source = source;
    details.guid = iid;
    details.description = description;
    return SetErrorDetails(hr, details);
}

// HRESULT_FROM_WIN32 of the thread's last error (0 when there is none).
inline HRESULT LastErrorResult() {
    const DWORD error = GetLastError();
    return error == 0 ? 0 : HRESULT_FROM_WIN32(error);
}

}  // namespace com
