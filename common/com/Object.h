// The base of every COM class of ours: reference counting with aggregation, the module
// lock, IDispatch through the module's type library, ISupportErrorInfo and the
// free-threaded marshaler. A class derives from AutomationObject<Self, IItsInterface>,
// implements its interface's members and is created with CreateInstance<Self>. A class
// whose members scripts call in loops lists them in a static FastCalls() (see
// FastDispatch.h), which late-bound calls then reach without the type library.
#pragma once

#include <windows.h>
#include "ComPtr.h"
#include "FastDispatch.h"
#include "Module.h"
#include "TypeLibrary.h"

#include <oaidl.h>
#include <objbase.h>

#include <atomic>
#include <new>

namespace com {

class ObjectRoot {
public:
    ObjectRoot(const ObjectRoot&) = delete;
    ObjectRoot& operator=(const ObjectRoot&) = delete;

    // The unknown that owns this object's identity and lifetime: the aggregating outer
    // object, or this object's own inner unknown.
    IUnknown* ControllingUnknown() const { return outer_; }

protected:
    ObjectRoot() : inner_(this), outer_(&inner_) {}
    virtual ~ObjectRoot() = default;

    // The non-delegating query for every interface but IUnknown. An answer is AddRef'd
    // through the interface it returns.
    virtual HRESULT QueryOwnInterface(REFIID iid, void** out) = 0;
    // Runs once after construction while a temporary reference keeps the object alive;
    // a failure destroys the object and becomes the creation's result.
    virtual HRESULT FinalConstruct() { return S_OK; }
    // Runs when the last reference goes, before the destructor.
    virtual void FinalRelease() {}

private:
    template <class T>
    friend HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out);
    template <class T, class Prepare>
    friend HRESULT Construct(IUnknown* outer, T** object, Prepare&& prepare);

    class InnerUnknown final : public IUnknown {
    public:
        explicit InnerUnknown(ObjectRoot* owner) : owner_(owner) {}
        STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
            if (!out) return E_POINTER;
            *out = nullptr;
            if (IsEqualIID(iid, IID_IUnknown)) {
                *out = static_cast<IUnknown*>(this);
                AddRef();
                return S_OK;
            }
            return owner_->QueryOwnInterface(iid, out);
        }
        STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&owner_->references_); }
        STDMETHODIMP_(ULONG) Release() override {
            const LONG left = InterlockedDecrement(&owner_->references_);
            if (left == 0) {
                owner_->references_ = 1;  // keeps FinalRelease's own AddRef/Release pairs harmless
                owner_->FinalRelease();
                delete owner_;
            }
            return static_cast<ULONG>(left);
        }

    private:
        ObjectRoot* owner_;
    };

    InnerUnknown inner_;
    IUnknown* outer_;
    LONG references_ = 0;
    ModuleLock moduleLock_;
};

// Allocates a T, lets `prepare` set it up, and finally constructs it; on success
// `*object` holds the one temporary reference that the caller must release.
template <class T, class Prepare>
HRESULT Construct(IUnknown* outer, T** object, Prepare&& prepare) {
    *object = nullptr;
    T* created = nullptr;
    try {
        created = new (std::nothrow) T();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    if (!created) return E_OUTOFMEMORY;
    ObjectRoot* root = created;
    if (outer) root->outer_ = outer;
    root->inner_.AddRef();
    HRESULT hr = E_OUTOFMEMORY;
    try {
        prepare(*created);
        hr = root->FinalConstruct();
    } catch (...) {  // allocations of the final construction
    }
    if (FAILED(hr)) {
        root->inner_.Release();
        return hr;
    }
    *object = created;
    return S_OK;
}

// Creates a T for a client (the class factory's CreateInstance): with an outer unknown
// only IUnknown may be asked for, since the inner object's other interfaces delegate.
template <class T>
HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    T* object = nullptr;
    HRESULT hr = Construct(outer, &object, [](T&) {});
    if (FAILED(hr)) return hr;
    ObjectRoot* root = object;
    hr = root->inner_.QueryInterface(iid, out);
    root->inner_.Release();
    return hr;
}

// Creates a plain (not aggregated) T for the module's own use, as the C++ class;
// `prepare(T&)` runs before the final construction.
template <class T, class Prepare>
HRESULT CreateObject(ComPtr<T>& object, Prepare&& prepare) {
    object.Reset();
    T* created = nullptr;
    const HRESULT hr = Construct(nullptr, &created, prepare);
    if (FAILED(hr)) return hr;
    object = ComPtr<T>::Attach(created);  // takes over the temporary reference
    return S_OK;
}

template <class T>
HRESULT CreateObject(ComPtr<T>& object) {
    return CreateObject(object, [](T&) {});
}

// Hands a module-made object to a client as QueryInterface would (its Exposed interface),
// with the reference that `object` held.
template <class T>
auto DetachExposed(ComPtr<T>& object) {
    auto* exposed = object->Exposed();
    object.Detach();
    return exposed;
}

template <class Derived, class Interface>
class AutomationObject : public ObjectRoot, public Interface, public ISupportErrorInfo {
public:
    // IUnknown: every call goes to the controlling unknown.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        return ControllingUnknown()->QueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ControllingUnknown()->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return ControllingUnknown()->Release(); }

    // IDispatch, answered from the module's type library.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        ITypeInfo* described = nullptr;
        const HRESULT hr = TypeLibrary::DispatchInfo(__uuidof(Interface), &described);
        if (FAILED(hr)) return hr;
        described->AddRef();
        *info = described;
        return S_OK;
    }
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        if (count == 1 && names && ids && Dispatch().FindName(names[0], ids)) return S_OK;
        ITypeInfo* info = nullptr;
        const HRESULT hr = TypeLibrary::InterfaceInfo(__uuidof(Interface), &info);
        return FAILED(hr) ? hr : info->GetIDsOfNames(names, count, ids);
    }
    STDMETHODIMP Invoke(DISPID member, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override {
        if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        Interface* self = exposed_;
        HRESULT hr = Dispatch().Invoke(self, member, flags, params, result, exception);
        if (hr != kNotFast) return hr;
        ITypeInfo* info = nullptr;
        hr = TypeLibrary::InterfaceInfo(__uuidof(Interface), &info);
        if (FAILED(hr)) return hr;
        hr = info->Invoke(self, member, flags, params, result, exception, argumentError);
        // Script engines call members in the way their own syntax suggests: a property
        // read as a method call (JScript's Enumerator asks for _NewEnum that way), or
        // "Set object.Property = value" as a put-by-reference of a property that only
        // has a put. Such a call is retried as the property access it stands for.
        if (hr == DISP_E_MEMBERNOTFOUND && flags == DISPATCH_METHOD)
            hr = info->Invoke(self, member, DISPATCH_PROPERTYGET, params, result, exception, argumentError);
        else if (hr == DISP_E_MEMBERNOTFOUND && flags == DISPATCH_PROPERTYPUTREF)
            hr = info->Invoke(self, member, DISPATCH_PROPERTYPUT, params, result, exception, argumentError);
        return hr;
    }

    // The fast answers of the class's interface, set up on the first late-bound call.
    static const DispatchTable& Dispatch() {
        static const DispatchTable table(__uuidof(Interface), Derived::FastCalls());
        return table;
    }
    // The members that late-bound calls reach without the type library; a class
    // declares its own to have any.
    static FastMembers FastCalls() { return {}; }

    // ISupportErrorInfo: errors are reported for the class's own interface only.
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override {
        return IsEqualIID(iid, __uuidof(Interface)) ? S_OK : S_FALSE;
    }

    // The pointer to the class's interface that clients get, from QueryInterface and for
    // objects the module hands out itself; late-bound calls reach the members through it.
    Interface* Exposed() { return exposed_; }

protected:
    // Puts another implementation of the interface in front of the object (a Barrier,
    // see Barrier.h) that forwards every call to it.
    void ExposeThrough(Interface* front) { exposed_ = front; }

    // For classes whose objects may be called from any apartment directly: aggregates
    // the system's free-threaded marshaler (call from FinalConstruct). The marshaler
    // itself is created on the first IMarshal query, which only marshaling asks: nested
    // collections are made by the hundred thousand and almost never leave their thread.
    HRESULT AggregateFreeThreadedMarshaler() {
        freeThreaded_ = true;
        return S_OK;
    }

    HRESULT QueryOwnInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, __uuidof(Interface)) || IsEqualIID(iid, IID_IDispatch)) {
            *out = exposed_;
        } else if (IsEqualIID(iid, IID_ISupportErrorInfo)) {
            *out = static_cast<ISupportErrorInfo*>(this);
        } else if (IsEqualIID(iid, IID_IMarshal) && freeThreaded_) {
            IUnknown* marshaler = nullptr;
            const HRESULT hr = FreeThreadedMarshaler(&marshaler);
            return FAILED(hr) ? hr : marshaler->QueryInterface(iid, out);
        } else {
            return QueryExtraInterface(iid, out);
        }
        reinterpret_cast<IUnknown*>(*out)->AddRef();
        return S_OK;
    }
    // Further interfaces of a class, asked after its own, IDispatch and ISupportErrorInfo.
    virtual HRESULT QueryExtraInterface(REFIID, void**) { return E_NOINTERFACE; }

    void FinalRelease() override {
        if (IUnknown* marshaler = marshaler_.exchange(nullptr)) marshaler->Release();
    }

private:
    // The aggregated marshaler's inner unknown, created once: threads that ask at the
    // same time may each create one, and all but the first to publish theirs release it.
    // A creation that fails (out of memory) fails only that query; a later one tries again.
    HRESULT FreeThreadedMarshaler(IUnknown** marshaler) {
        *marshaler = marshaler_.load(std::memory_order_acquire);
        if (*marshaler) return S_OK;
        IUnknown* created = nullptr;
        const HRESULT hr = CoCreateFreeThreadedMarshaler(ControllingUnknown(), &created);
        if (FAILED(hr)) return hr;
        if (!created) return E_OUTOFMEMORY;
        IUnknown* published = nullptr;
        if (marshaler_.compare_exchange_strong(published, created, std::memory_order_acq_rel)) {
            *marshaler = created;
        } else {
            created->Release();
            *marshaler = published;
        }
        return S_OK;
    }

    std::atomic<IUnknown*> marshaler_{nullptr};
    bool freeThreaded_ = false;
    Interface* exposed_ = this;
};

}  // namespace com
