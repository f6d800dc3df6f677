/*
 * Turns plain strings into a COM error object for the calling thread, and collects the one a
 * failed callee left there.
 */
#include "ErrorInfo.h"

#include <oleauto.h>

namespace com {

HRESULT SetErrorDetails(HRESULT hr, const ErrorDetails& details) {
    ComPtr<ICreateErrorInfo> created;
    if (FAILED(CreateErrorInfo(created.Put()))) return hr;
    created->SetGUID(details.guid);
    if (details.source) created->SetSource(const_cast<wchar_t*>(details.source));
    if (details.description) created->SetDescription(const_cast<wchar_t*>(details.description));
    if (details.helpFile) {
        created->SetHelpFile(const_cast<wchar_t*>(details.helpFile));
        created->SetHelpContext(details.helpContext);
    }
    // SetErrorInfo wants the reading interface, which the same object answers next to
    // ICreateErrorInfo.
    if (auto info = created.As<IErrorInfo>()) SetErrorInfo(0, info.Get());
    return hr;
}

CallError CallError::Capture(HRESULT hr, IUnknown* callee, REFIID iid) {
    CallError error(hr);
    if (!callee) return error;
    ComPtr<ISupportErrorInfo> supports;
    if (FAILED(callee->QueryInterface(IID_ISupportErrorInfo, supports.PutVoid()))) return error;
    // The answer for no support is S_FALSE, a success code, so a SUCCEEDED test would let another
    // call's error info through.
    if (supports->InterfaceSupportsErrorInfo(iid) != S_OK) return error;
    if (GetErrorInfo(0, error.info_.Put()) != S_OK) error.info_.Reset();
    return error;
}

}  // namespace com
