// Creator: creates COM objects by ProgID or CLSID text (also inside the caller's
// MTS/COM+ context) and hands out their other interfaces, named by IID text or by
// interface name (from the object's type library, the registry, or a dictionary of
// names loaded from a type library file or filled by the script).
#pragma once

#include "Kestrine.h"
#include "KestrineObject.h"

#include <com/ComPtr.h>
#include <win/CriticalSection.h>

namespace kestrine {

class Creator final : public KestrineObject<Creator, ICreator> {
public:
    static const CLSID& ClassId() { return CLSID_Creator; }

    using KestrineObject::QueryInterface;

    // ICreator
    STDMETHODIMP CreateObject(BSTR progOrClsid, BSTR interfaceNameOrIid, IDispatch** object) override;
    STDMETHODIMP QueryInterface(IDispatch* object, BSTR interfaceNameOrIid, IDispatch** result) override;
    STDMETHODIMP CreateInstance(BSTR progOrClsid, BSTR interfaceNameOrIid, IDispatch** object) override;
    STDMETHODIMP LoadInterfaces(BSTR pathToTypeLib) override;
    STDMETHODIMP get_InterfaceNames(IDictionary** names) override;
    STDMETHODIMP get_QueryInstance(VARIANT_BOOL* value) override;
    STDMETHODIMP put_QueryInstance(VARIANT_BOOL value) override;

protected:
    HRESULT FinalConstruct() override { return AggregateFreeThreadedMarshaler(); }
    void FinalRelease() override;

private:
    enum class Creation { Plain, InObjectContext };
    HRESULT Query(IDispatch* object, BSTR interfaceNameOrIid, IDispatch** result);
    HRESULT LoadNames(BSTR pathToTypeLib);
    HRESULT Create(BSTR progOrClsid, BSTR interfaceNameOrIid, Creation how, IDispatch** object);
    HRESULT ClassIdOf(BSTR progOrClsid, CLSID& clsid) const;
    HRESULT ResolveInterface(IDispatch* object, BSTR name, IID& iid);
    HRESULT SearchTypeLibrary(IDispatch* object, const std::string& name, IID& iid, bool& found);
    HRESULT LookUpDictionary(BSTR name, IID& iid);
    HRESULT Names(com::ComPtr<IDictionary>& names);
    bool RegisteredNameIs(REFIID iid, const std::string& name);

    win::CriticalSection section_;
    com::ComPtr<IDictionary> names_;
    VARIANT_BOOL queryInstance_ = VARIANT_FALSE;
};

}  // namespace kestrine
