// A sink for the events of an object's default source dispinterface, found at run time
// from the object's class information (as a hosted control's events are), so that no
// type library of the source is needed at build time. The sink lives inside its owner:
// its reference count never frees anything.
#pragma once

#include "ComPtr.h"

#include <ocidl.h>

namespace com {

// The IID of the default source interface of `object`, from IProvideClassInfo2 or,
// failing that, from the coclass description IProvideClassInfo gives.
HRESULT FindDefaultSourceInterface(IUnknown* object, IID* iid);

class EventSink : public IDispatch {
public:
    EventSink() = default;
    virtual ~EventSink() { Disconnect(); }
    EventSink(const EventSink&) = delete;
    EventSink& operator=(const EventSink&) = delete;

    // Connects to the default source interface of `source`; a connection held before
    // is dropped first.
    HRESULT Connect(IUnknown* source);
    void Disconnect();
    bool IsConnected() const { return static_cast<bool>(point_); }

    // IUnknown: answers IUnknown, IDispatch and the connected event interface.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    // IDispatch: events arrive by dispatch id; names are not known.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                        UINT*) override;

protected:
    // One event; the arguments stand in `params` in reverse order, as IDispatch passes them.
    virtual void OnEvent(DISPID id, DISPPARAMS* params) = 0;

private:
    IID iid_ = IID_NULL;
    ComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
};

}  // namespace com
