// The class frame of every driver: the toolkit's automation object answering its own
// interface, ICardAccess and IDispatch with one vtable, the members that all drivers
// share (parameters, the Value put) and error info with the class's versioned ProgID.
// A driver derives from CardReader<Self, IItsInterface> and names kSource and kUsesPort.
#pragma once

#include "CardReaderBase.h"
#include "CardInterfaces.h"

#include <com/Object.h>
#include <com/ReportError.h>

namespace kxcard {

template <class Derived, class Interface>
class CardReader : public com::AutomationObject<Derived, Interface>, public CardReaderBase {
public:
    STDMETHODIMP put_Value(double) override { return E_NOTIMPL; }

    STDMETHODIMP get_Parameters(BSTR name, VARIANT* value) override {
        if (!value) return E_POINTER;
        VariantInit(value);
        return parameters_->get_Item(name, value);
    }
    STDMETHODIMP put_Parameters(BSTR name, VARIANT value) override { return parameters_->put_Item(name, value); }
    STDMETHODIMP get_AllParameters(BSTR* text) override {
        if (!text) return E_POINTER;
        return parameters_->get_AsString(text);
    }
    STDMETHODIMP put_AllParameters(BSTR text) override { return parameters_->put_AsString(text); }

    // A member that succeeds leaves no error info behind, although the failures it rode
    // over (a port that did not open, a read that failed) set some on the way: a later
    // failure that carries no text of its own must not be shown with that one.
    STDMETHODIMP Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override {
        const HRESULT hr = Base::Invoke(member, iid, locale, flags, params, result, exception, argumentError);
        if (SUCCEEDED(hr)) SetErrorInfo(0, nullptr);
        return hr;
    }

protected:
    using Base = com::AutomationObject<Derived, Interface>;

    HRESULT FinalConstruct() override {
        HRESULT hr = CreateSupportObjects(Derived::kUsesPort);
        if (SUCCEEDED(hr)) hr = Start();
        started_ = SUCCEEDED(hr);
        return hr;
    }
    void FinalRelease() override {
        // An object whose construction failed never started: it has nothing to stop (a
        // QI object that never joined the listener must not leave it).
        if (started_) Stop();
        ReleaseSupportObjects();
        Base::FinalRelease();
    }
    // The driver's own construction and release steps; Stop runs only after a Start
    // that succeeded.
    virtual HRESULT Start() { return S_OK; }
    virtual void Stop() {}

    HRESULT QueryExtraInterface(REFIID iid, void** out) override {
        if (!IsEqualIID(iid, IID_ICardAccess)) return E_NOINTERFACE;
        Interface* self = this;
        *out = self;
        self->AddRef();
        return S_OK;
    }

    HRESULT Fail(const wchar_t* description, HRESULT hr) const override {
        return com::ReportError(Derived::kSource, __uuidof(Interface), description, hr);
    }

private:
    bool started_ = false;
};

// A member's VARIANT_BOOL result.
inline VARIANT_BOOL AsVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace kxcard
