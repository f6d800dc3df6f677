// The edge between an automation object and its clients: a second implementation of the
// object's interface whose every member forwards the call to the object inside a try
// block. A C++ exception must never leave through a vtable: it would unwind through the
// frames of a script engine or of COM, which know nothing of it. Clients get this
// implementation (QueryInterface answers it, late-bound calls run through it), so no
// member of the class is called without it, and running out of memory anywhere in a
// member becomes the object's answer for it (Owner::ThrownFailure, E_OUTOFMEMORY).
//
// The forwarding members of each interface are generated from its MIDL header
// (cmake: vln_add_typelib ... BARRIERS) as specializations of com::Barrier.
#pragma once

#include <windows.h>
#include <oaidl.h>

namespace com {

// The barrier of `Interface` in front of `Owner`, an object that implements the interface
// and answers the exception being handled with ThrownFailure(). Defined per interface by
// the generated header.
template <class Interface, class Owner>
class Barrier;

template <class Interface, class Owner>
class BarrierBase : public Interface {
public:
    explicit BarrierBase(Owner& owner) : owner_(owner) {}
    BarrierBase(const BarrierBase&) = delete;
    BarrierBase& operator=(const BarrierBase&) = delete;

    // IUnknown: the object's own identity and reference count. (Through IUnknown, since an
    // interface may declare members of the same names.)
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return Unknown()->QueryInterface(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return Unknown()->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return Unknown()->Release(); }

    // IDispatch: the object's, whose Invoke calls the members through this barrier again.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        return Guard([&] { return Dispatch()->GetTypeInfoCount(count); });
    }
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return Guard([&] { return Dispatch()->GetTypeInfo(index, locale, info); });
    }
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override {
        return Guard([&] { return Dispatch()->GetIDsOfNames(iid, names, count, locale, ids); });
    }
    STDMETHODIMP Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override {
        return Guard([&] {
            return Dispatch()->Invoke(member, iid, locale, flags, params, result, exception, argumentError);
        });
    }

protected:
    Interface* Target() const { return &owner_; }

    template <class Call>
    HRESULT Guard(Call&& call) const noexcept {
        try {
            return call();
        } catch (...) {
            return owner_.ThrownFailure();
        }
    }

private:
    IUnknown* Unknown() const { return static_cast<IDispatch*>(Target()); }
    IDispatch* Dispatch() const { return Target(); }

    Owner& owner_;
};

}  // namespace com
