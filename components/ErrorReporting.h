// How every class of the library reports a failure: an HRESULT for the caller and the
// thread's error info with the class's versioned ProgID as source, the failing
// interface as GUID and a description.
#pragma once

#include <com/ErrorInfo.h>

#include <windows.h>

#include <string>

namespace kestrine {

// A text or a string-table id. With an id whose string is missing the description is
// "Unknown Error"; with an id and `hr` 0 the answer is 0x80040000 plus the id.
HRESULT ReportErrorInfo(REFCLSID clsid, UINT stringId, REFIID iid, HRESULT hr);
// With `hr` 0 the answer is DISP_E_EXCEPTION.
HRESULT ReportErrorInfo(REFCLSID clsid, const wchar_t* description, REFIID iid, HRESULT hr);
HRESULT ReportErrorInfo(REFCLSID clsid, const char* ansiDescription, REFIID iid, HRESULT hr);

// A positive Win32 error code becomes 0x80070000 | code, 0 becomes E_FAIL; reported as
// ReportSystemError.
HRESULT ReportWin32Error(REFCLSID clsid, REFIID iid, LONG code, const wchar_t* prefix);

// A failing HRESULT for a reported code: a failing one as it is, a plain Win32 code
// (positive) as HRESULT_FROM_WIN32 of it, 0 as E_FAIL.
HRESULT FailureCode(HRESULT code);

// The prefix, CR LF and the system's text for `code` (the system's message table,
// else WinInet's), reported with FailureCode(code) as the answer.
HRESULT ReportSystemError(REFCLSID clsid, REFIID iid, HRESULT code, const wchar_t* prefix);

// Passes on the failure of a call into another object: its HRESULT, and when it left
// error info, that info's description (after "[context] ") under this class's source.
HRESULT ReportComError(REFCLSID clsid, const com::CallError& error, const wchar_t* context);

// The text of a string-table id, or an empty string.
std::wstring LoadResourceString(UINT id);

}  // namespace kestrine
