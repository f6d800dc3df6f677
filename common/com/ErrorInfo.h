// COM error info: setting the calling thread's error object, and capturing the one a
// failed call left behind.
#pragma once

#include <windows.h>
#include "ComPtr.h"

#include <oaidl.h>

namespace com {

struct ErrorDetails {
    const wchar_t* source = nullptr;  // null: left unset
    IID guid = IID_NULL;
    const wchar_t* description = nullptr;
    const wchar_t* helpFile = nullptr;  // null: no help
    DWORD helpContext = 0;
};

// Makes a new error object with these details the thread's current error info and
// answers `hr`. When the error object cannot be created nothing is set; `hr` still is
// the answer.
HRESULT SetErrorDetails(HRESULT hr, const ErrorDetails& details);

// The result of a failed COM call together with the error info the callee set, if it
// supports error info on that interface.
class CallError {
public:
    CallError() = default;
    explicit CallError(HRESULT hr) : hr_(hr) {}

    // Takes the thread's error info after `callee` failed with `hr` on interface `iid`.
    static CallError Capture(HRESULT hr, IUnknown* callee, REFIID iid);

    HRESULT Result() const { return hr_; }
    IErrorInfo* Info() const { return info_.Get(); }

private:
    HRESULT hr_ = S_OK;
    ComPtr<IErrorInfo> info_;
};

}  // namespace com
