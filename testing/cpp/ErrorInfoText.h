// The thread's COM error info as a test reads it: its description, taken (the error info
// is cleared), or "(none)" when there is none.
#pragma once

#include <oleauto.h>

#include <string>

namespace testing_support {

inline std::wstring TakeErrorText() {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return L"(none)";
    BSTR text = nullptr;
    info->GetDescription(&text);
    std::wstring description(text ? text : L"", text ? SysStringLen(text) : 0);
    SysFreeString(text);
    info->Release();
    return description;
}

}  // namespace testing_support
