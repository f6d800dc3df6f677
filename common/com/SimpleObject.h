// A small heap object of ours with one interface besides IUnknown (a class object, an
// enumerator): counted references, freed by its last Release. Not for classes that
// clients create (those derive from ObjectRoot).
#pragma once

#include <unknwn.h>

namespace com {

template <class Interface>
class SimpleObject : public Interface {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, __uuidof(Interface))) return E_NOINTERFACE;
        *out = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG count = InterlockedDecrement(&references_);
        if (count == 0) delete this;
        return static_cast<ULONG>(count);
    }

protected:
    SimpleObject() = default;
    virtual ~SimpleObject() = default;

private:
    LONG references_ = 1;  // the creator's
};

}  // namespace com
