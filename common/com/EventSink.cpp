/*
 * Connects a sink to an object whose event interface is learned only at run time, and passes its
 * events to OnEvent. Connect looks up the IID, finds the matching connection point and calls
 * Advise; the source then delivers events through Invoke. iid_, point_ and cookie_ describe one
 * connection and are cleared together by Disconnect, which the destructor also runs.
 */
#include "EventSink.h"

#include <oleauto.h>

namespace com {

HRESULT FindDefaultSourceInterface(IUnknown* object, IID* iid) {
    if (!object || !iid) return E_POINTER;
    *iid = IID_NULL;
    ComPtr<IProvideClassInfo2> info2;
    if (SUCCEEDED(object->QueryInterface(IID_IProvideClassInfo2, info2.PutVoid())) && info2 &&
        SUCCEEDED(info2->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, iid))) {
        return S_OK;
    }

    ComPtr<IProvideClassInfo> info;
    HRESULT hr = object->QueryInterface(IID_IProvideClassInfo, info.PutVoid());
    if (FAILED(hr)) return hr;
    ComPtr<ITypeInfo> coclass;
    hr = info->GetClassInfo(coclass.Put());
    if (FAILED(hr)) return hr;
    TYPEATTR* attributes = nullptr;
    hr = coclass->GetTypeAttr(&attributes);
    if (FAILED(hr)) return hr;
    // Copied out because attributes may not be read after ReleaseTypeAttr.
    const WORD implemented = attributes->cImplTypes;
    coclass->ReleaseTypeAttr(attributes);

    for (UINT i = 0; i < implemented; ++i) {
        INT flags = 0;
        if (FAILED(coclass->GetImplTypeFlags(i, &flags))) continue;
        // Restricted is in the mask so that it must be clear: default with source (1 | 2 = 3)
        // passes, while restricted added to them (7) or source alone (2) skips the entry.
        if ((flags & (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE | IMPLTYPEFLAG_FRESTRICTED)) !=
            (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) {
            continue;
        }
        HREFTYPE reference = 0;
        ComPtr<ITypeInfo> source;
        if (FAILED(coclass->GetRefTypeOfImplType(i, &reference)) ||
            FAILED(coclass->GetRefTypeInfo(reference, source.Put()))) {
            continue;
        }
        TYPEATTR* sourceAttributes = nullptr;
        if (FAILED(source->GetTypeAttr(&sourceAttributes))) continue;
        *iid = sourceAttributes->guid;
        source->ReleaseTypeAttr(sourceAttributes);
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT EventSink::Connect(IUnknown* source) {
    // Runs before the lookup, so a Connect that fails later leaves the sink unconnected rather
    // than on its old source.
    Disconnect();
    IID iid;
    HRESULT hr = FindDefaultSourceInterface(source, &iid);
    if (FAILED(hr)) return hr;
    ComPtr<IConnectionPointContainer> container;
    hr = source->QueryInterface(IID_IConnectionPointContainer, container.PutVoid());
    if (FAILED(hr)) return hr;
    ComPtr<IConnectionPoint> point;
    hr = container->FindConnectionPoint(iid, point.Put());
    if (FAILED(hr)) return hr;
    iid_ = iid;  // before Advise, which asks the sink for this interface
    DWORD cookie = 0;
    hr = point->Advise(static_cast<IDispatch*>(this), &cookie);
    if (FAILED(hr)) {
        iid_ = IID_NULL;
        return hr;
    }
    point_ = point;
    cookie_ = cookie;
    return S_OK;
}

void EventSink::Disconnect() {
    // A second call finds point_ empty and has no connection to end.
    if (point_) point_->Unadvise(cookie_);
    point_.Reset();
    cookie_ = 0;
    iid_ = IID_NULL;
}

STDMETHODIMP EventSink::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
        (!IsEqualIID(iid_, IID_NULL) && IsEqualIID(iid, iid_))) {
        *out = static_cast<IDispatch*>(this);
        // No AddRef here: the count is a constant, and the owner decides how long the sink lives.
        return S_OK;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP EventSink::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP EventSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP EventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                               UINT*) {
    if (result) VariantInit(result);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // OnEvent gets a params it can read even when the source passes null: an empty list with cArgs
    // 0.
    OnEvent(id, params ? params : &none);
    return S_OK;
}

}  // namespace com
