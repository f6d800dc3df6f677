#include "Creator.h"

#include "AspContext.h"

#include <com/Bstr.h>
#include <com/Variant.h>
#include <win/Handle.h>
#include <win/Text.h>

#include <cstring>
#include <string>

namespace kestrine {
namespace {

constexpr HRESULT kMissingResult = 0x80070006;

// The registry form of an IID: "{...}".
std::string IidText(REFIID iid) {
    wchar_t text[128];
    const int length = StringFromGUID2(iid, text, 128);
    return length > 0 ? win::ToMultiByte(std::wstring_view(text, length - 1)) : std::string();
}

// The name an interface is registered under ("Interface\{iid}" of the classes root),
// read into 127 bytes; false when it is not registered.
bool RegisteredInterfaceName(REFIID iid, std::string& name) {
    win::UniqueKey key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ("Interface\\" + IidText(iid)).c_str(), 0, KEY_READ, key.Put()) !=
        ERROR_SUCCESS)
        return false;
    char value[128] = {};
    DWORD size = 127;
    if (RegQueryValueExA(key.Get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS)
        return false;
    name.assign(value, strnlen(value, size));
    return true;
}

// The type's attributes, released with the scope.
class TypeAttributes {
public:
    explicit TypeAttributes(ITypeInfo* info) : info_(info) {
        if (FAILED(hr_ = info->GetTypeAttr(&attributes_))) attributes_ = nullptr;
    }
    ~TypeAttributes() {
        if (attributes_) info_->ReleaseTypeAttr(attributes_);
    }
    HRESULT Result() const { return hr_; }
    const TYPEATTR* operator->() const { return attributes_; }

private:
    ITypeInfo* info_;
    TYPEATTR* attributes_ = nullptr;
    HRESULT hr_;
};

// The interfaces a coclass implements, with their type information.
template <class Visit>
HRESULT ForEachImplemented(ITypeInfo* coclass, WORD count, Visit&& visit) {
    for (UINT j = 0; j < count; ++j) {
        HREFTYPE reference;
        com::ComPtr<ITypeInfo> implemented;
        if (FAILED(coclass->GetRefTypeOfImplType(j, &reference)) ||
            FAILED(coclass->GetRefTypeInfo(reference, implemented.Put())))
            continue;
        TypeAttributes attributes(implemented.Get());
        if (FAILED(attributes.Result())) continue;
        if (visit(attributes->guid)) break;
    }
    return S_OK;
}

}  // namespace

void Creator::FinalRelease() {
    names_.Reset();
    KestrineObject::FinalRelease();
}

HRESULT Creator::ClassIdOf(BSTR progOrClsid, CLSID& clsid) const {
    if (!progOrClsid) return Error(L"ProgID or CLSID (as a string) must be specified", E_FAIL);
    const std::wstring text = win::ToWide(win::ToMultiByte(com::View(progOrClsid)));
    return text.compare(0, 1, L"{") == 0 ? CLSIDFromString(text.c_str(), &clsid)
                                         : CLSIDFromProgID(text.c_str(), &clsid);
}

HRESULT Creator::Create(BSTR progOrClsid, BSTR interfaceNameOrIid, Creation how, IDispatch** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    CLSID clsid;
    HRESULT hr = ClassIdOf(progOrClsid, clsid);
    if (FAILED(hr)) return hr;
    com::ComPtr<IDispatch> created;
    if (how == Creation::InObjectContext) {
        AspContext context;
        com::ComPtr<IObjectContext> objectContext = context.ObjectContext();
        // Without a context there is none to join: creating the object outside it
        // would silently drop it from the caller's transaction.
        if (!objectContext) return Error(L"CreateInstance needs an MTS/COM+ object context", kMissingResult);
        hr = objectContext->CreateInstance(clsid, IID_IDispatch, created.PutVoid());
        if (FAILED(hr)) return hr;
    } else {
        com::ComPtr<IUnknown> unknown;
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, unknown.PutVoid());
        if (SUCCEEDED(hr)) hr = OleRun(unknown.Get());
        if (SUCCEEDED(hr)) hr = unknown->QueryInterface(IID_IDispatch, created.PutVoid());
        if (FAILED(hr)) return hr;
    }
    if (SysStringLen(interfaceNameOrIid) == 0) {
        *object = created.Detach();
        return S_OK;
    }
    return QueryInterface(created.Get(), interfaceNameOrIid, object);
}

STDMETHODIMP Creator::CreateObject(BSTR progOrClsid, BSTR interfaceNameOrIid, IDispatch** object) {
    return Create(progOrClsid, interfaceNameOrIid, Creation::Plain, object);
}

STDMETHODIMP Creator::CreateInstance(BSTR progOrClsid, BSTR interfaceNameOrIid, IDispatch** object) {
    return Create(progOrClsid, interfaceNameOrIid, Creation::InObjectContext, object);
}

STDMETHODIMP Creator::QueryInterface(IDispatch* object, BSTR interfaceNameOrIid, IDispatch** result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    if (!interfaceNameOrIid) {
        if (object) object->AddRef();
        *result = object;
        return S_OK;
    }
    if (!object) return Error(L"An object must be specified", kMissingResult);
    IID iid;
    HRESULT hr = ResolveInterface(object, interfaceNameOrIid, iid);
    if (FAILED(hr))
        return Error(L"Unable to find the specified interface!  Object doesn't implement it, or does not provide type "
                     L"information and the interface is not loaded specifically.",
                     hr);
    hr = object->QueryInterface(iid, reinterpret_cast<void**>(result));
    if (FAILED(hr)) return Error(L"QueryInterface failed to intercept the specified interface!", hr);
    return S_OK;
}

HRESULT Creator::ResolveInterface(IDispatch* object, BSTR name, IID& iid) {
    const std::string text = win::ToMultiByte(com::View(name));
    if (!text.empty() && text[0] == '{') return IIDFromString(win::ToWide(text).c_str(), &iid);
    bool searchObject;
    bool hasNames;
    {
        win::Lock lock(section_);
        hasNames = static_cast<bool>(names_);
        searchObject = queryInstance_ == VARIANT_TRUE || !hasNames;
    }
    if (searchObject) {
        bool found = false;
        const HRESULT hr = SearchTypeLibrary(object, text, iid, found);
        if (FAILED(hr) || found) return hr;
        if (!hasNames) return E_NOINTERFACE;
    }
    return LookUpDictionary(name, iid);
}

bool Creator::RegisteredNameIs(REFIID iid, const std::string& name) {
    win::Lock lock(section_);
    std::string registered;
    return RegisteredInterfaceName(iid, registered) && registered == name;
}

HRESULT Creator::SearchTypeLibrary(IDispatch* object, const std::string& name, IID& iid, bool& found) {
    UINT count = 0;
    if (SUCCEEDED(object->GetTypeInfoCount(&count)) && count == 0) {
        iid = IID_IDispatch;  // nothing to tell its interfaces apart by
        found = true;
        return S_OK;
    }
    com::ComPtr<ITypeInfo> info;
    if (FAILED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put())) || !info) return S_OK;
    com::ComPtr<ITypeLib> library;
    UINT index = 0;
    HRESULT hr = info->GetContainingTypeLib(library.Put(), &index);
    if (FAILED(hr)) return hr;
    const UINT types = library->GetTypeInfoCount();
    for (UINT i = 0; i < types && !found; ++i) {
        com::ComPtr<ITypeInfo> type;
        hr = library->GetTypeInfo(i, type.Put());
        if (FAILED(hr)) return hr;
        TypeAttributes attributes(type.Get());
        if (FAILED(attributes.Result())) return attributes.Result();
        if (attributes->typekind == TKIND_COCLASS) {
            ForEachImplemented(type.Get(), attributes->cImplTypes, [&](REFIID implemented) {
                if (!RegisteredNameIs(implemented, name)) return false;
                iid = implemented;
                found = true;
                return true;
            });
        } else if (attributes->typekind == TKIND_DISPATCH && RegisteredNameIs(attributes->guid, name)) {
            iid = attributes->guid;
            found = true;
        }
    }
    return S_OK;
}

HRESULT Creator::LookUpDictionary(BSTR name, IID& iid) {
    com::ComPtr<IDictionary> names;
    {
        win::Lock lock(section_);
        names = names_;
    }
    com::Variant item;
    names->get_Item(name, &item);
    com::Variant text;
    if (FAILED(text.ChangeToString(item))) text = com::Variant::FromString(L"");
    return IIDFromString(text.bstrVal ? text.bstrVal : const_cast<wchar_t*>(L""), &iid);
}

HRESULT Creator::Names(com::ComPtr<IDictionary>& names) {
    win::Lock lock(section_);
    if (!names_) {
        CLSID clsid;
        HRESULT hr = CLSIDFromProgID(L"Kestrine.Dictionary", &clsid);
        if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDictionary, names_.PutVoid());
        if (FAILED(hr)) return Error(L"Could not create an Kestrine.Dictionary object!", hr);
    }
    names = names_;
    return S_OK;
}

STDMETHODIMP Creator::LoadInterfaces(BSTR pathToTypeLib) {
    com::ComPtr<IDictionary> names;
    HRESULT hr = Names(names);
    if (FAILED(hr)) return hr;
    const com::Bstr path = com::Bstr::Attach(MapPathOrKeep(pathToTypeLib));
    com::ComPtr<ITypeLib> library;
    hr = LoadTypeLibEx(path.Get() ? path.Get() : const_cast<wchar_t*>(L""), REGKIND_NONE, library.Put());
    if (FAILED(hr)) return hr;
    const UINT types = library->GetTypeInfoCount();
    for (UINT i = 0; i < types; ++i) {
        com::ComPtr<ITypeInfo> type;
        hr = library->GetTypeInfo(i, type.Put());
        if (FAILED(hr)) return hr;
        com::Bstr typeName;
        if (FAILED(type->GetDocumentation(MEMBERID_NIL, typeName.Put(), nullptr, nullptr, nullptr)) ||
            typeName.IsEmpty())
            continue;
        TypeAttributes attributes(type.Get());
        if (FAILED(attributes.Result())) continue;
        if (attributes->typekind == TKIND_COCLASS) {
            ForEachImplemented(type.Get(), attributes->cImplTypes, [&](REFIID implemented) {
                std::string name;
                if (!RegisteredInterfaceName(implemented, name)) return false;
                const com::Bstr registered(win::ToWide(name));
                names->put_Item(registered.Get(), com::Variant::FromString(win::ToWide(IidText(implemented))));
                return false;
            });
        } else if (attributes->typekind == TKIND_DISPATCH) {
            names->put_Item(typeName.Get(), com::Variant::FromString(win::ToWide(IidText(attributes->guid))));
        }
    }
    return S_OK;
}

STDMETHODIMP Creator::get_InterfaceNames(IDictionary** names) {
    if (!names) return E_POINTER;
    *names = nullptr;
    com::ComPtr<IDictionary> dictionary;
    const HRESULT hr = Names(dictionary);
    if (FAILED(hr)) return hr;
    *names = dictionary.Detach();
    return S_OK;
}

STDMETHODIMP Creator::get_QueryInstance(VARIANT_BOOL* value) {
    if (!value) return E_POINTER;
    win::Lock lock(section_);
    *value = queryInstance_;
    return S_OK;
}

STDMETHODIMP Creator::put_QueryInstance(VARIANT_BOOL value) {
    win::Lock lock(section_);
    queryInstance_ = value;
    return S_OK;
}

}  // namespace kestrine
