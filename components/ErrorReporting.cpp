#include "ErrorReporting.h"

#include "Classes.h"

#include <com/Bstr.h>
#include <com/Module.h>
#include <win/SystemError.h>
#include <win/Text.h>

#include <objbase.h>

#include <string>

namespace kestrine {
namespace {

constexpr int kStringBufferSize = 1024;

// The versioned ProgID of one of our classes; for a CLSID outside the class table, the
// ProgID registered for it, if any.
std::wstring SourceOf(REFCLSID clsid) {
    if (const wchar_t* progId = VersionedProgId(clsid)) return progId;
    LPOLESTR registered = nullptr;
    if (FAILED(ProgIDFromCLSID(clsid, &registered)) || !registered) return {};
    std::wstring source = registered;
    CoTaskMemFree(registered);
    return source;
}

HRESULT Report(REFCLSID clsid, const std::wstring& description, REFIID iid, HRESULT hr, const wchar_t* helpFile,
               DWORD helpContext) {
    const std::wstring source = SourceOf(clsid);
    com::ErrorDetails details;
    details.source = source.empty() ? nullptr : source.c_str();
    details.guid = iid;
    details.description = description.c_str();
    details.helpFile = helpFile;
    details.helpContext = helpContext;
    return com::SetErrorDetails(hr, details);
}

// The system's text for a code; an HRESULT that wraps a Win32 error also finds the
// text of the plain error code.
std::wstring TextOf(HRESULT code, HMODULE source) {
    std::wstring text = win::MessageText(static_cast<DWORD>(code), source);
    if (text.empty() && HRESULT_FACILITY(code) == FACILITY_WIN32 && FAILED(code))
        text = win::MessageText(HRESULT_CODE(code), source);
    return text;
}

// When memory runs out while the error info is built, the caller still gets its
// HRESULT, without error info (and without a stale one from an earlier call).
HRESULT Unreported(HRESULT hr) {
    SetErrorInfo(0, nullptr);
    return hr;
}

}  // namespace

std::wstring LoadResourceString(UINT id) {
    wchar_t buffer[kStringBufferSize];
    const int length = LoadStringW(com::Module::Instance(), id, buffer, kStringBufferSize);
    return length > 0 ? std::wstring(buffer, static_cast<size_t>(length)) : std::wstring();
}

HRESULT ReportErrorInfo(REFCLSID clsid, UINT stringId, REFIID iid, HRESULT hr) {
    if (hr == 0) hr = static_cast<HRESULT>(0x80040000u + stringId);
    try {
        std::wstring text = LoadResourceString(stringId);
        if (text.empty()) text = L"Unknown Error";
        return Report(clsid, text, iid, hr, nullptr, 0);
    } catch (...) {
        return Unreported(hr);
    }
}

HRESULT ReportErrorInfo(REFCLSID clsid, const wchar_t* description, REFIID iid, HRESULT hr) {
    if (hr == 0) hr = DISP_E_EXCEPTION;
    try {
        return Report(clsid, description ? description : L"", iid, hr, nullptr, 0);
    } catch (...) {
        return Unreported(hr);
    }
}

HRESULT ReportErrorInfo(REFCLSID clsid, const char* ansiDescription, REFIID iid, HRESULT hr) {
    try {
        const std::wstring text = ansiDescription ? win::ToWide(ansiDescription) : std::wstring();
        return ReportErrorInfo(clsid, text.c_str(), iid, hr);
    } catch (...) {
        return Unreported(hr == 0 ? DISP_E_EXCEPTION : hr);
    }
}

HRESULT ReportWin32Error(REFCLSID clsid, REFIID iid, LONG code, const wchar_t* prefix) {
    const HRESULT hr = code > 0 ? static_cast<HRESULT>(0x80070000u | (static_cast<ULONG>(code) & 0xFFFFu)) : code;
    return ReportSystemError(clsid, iid, hr, prefix);
}

HRESULT FailureCode(HRESULT code) {
    if (FAILED(code)) return code;
    return code == 0 ? E_FAIL : HRESULT_FROM_WIN32(static_cast<DWORD>(code));
}

HRESULT ReportSystemError(REFCLSID clsid, REFIID iid, HRESULT code, const wchar_t* prefix) try {
    // A caller reports a failure: a plain Win32 code (a success HRESULT) or 0, as a thread's
    // last error can be, must not reach the caller's caller as success.
    code = FailureCode(code);
    std::wstring message = TextOf(code, nullptr);
    if (message.empty()) {
        const win::UniqueModule wininet = win::LoadSystemResourceModule(L"wininet.dll");
        if (wininet) message = TextOf(code, wininet.Get());
    }
    std::wstring description = prefix ? prefix : L"";
    if (!description.empty() && !message.empty()) description += L"\r\n";
    description += message;
    return Report(clsid, description, iid, code, nullptr, 0);
} catch (...) {
    return Unreported(FailureCode(code));
}

HRESULT ReportComError(REFCLSID clsid, const com::CallError& error, const wchar_t* context) try {
    IErrorInfo* info = error.Info();
    if (!info) return error.Result();
    std::wstring description;
    if (context) description = std::wstring(L"[") + context + L"] ";
    com::Bstr carried;
    if (SUCCEEDED(info->GetDescription(carried.Put()))) description += carried.View();
    GUID guid = IID_NULL;
    info->GetGUID(&guid);
    com::Bstr helpFile;
    DWORD helpContext = 0;
    const bool hasHelp = SUCCEEDED(info->GetHelpFile(helpFile.Put())) && !helpFile.IsEmpty() &&
                         SUCCEEDED(info->GetHelpContext(&helpContext)) && helpContext != 0;
    return Report(clsid, description, guid, error.Result(), hasHelp ? helpFile.Get() : nullptr, helpContext);
} catch (...) {
    return Unreported(error.Result());
}

}  // namespace kestrine
