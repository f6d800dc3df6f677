/*
 * Creates COM objects for scripts and hands out a chosen interface of an object through an
 * IDispatch pointer. Create makes the object and, when an interface is named, goes on to Query.
 * Query turns the name into an IID with ResolveInterface, asks the object for it and refuses
 * interfaces that are not dispatch-based. Names are matched against the registry's interface names
 * by way of the object's own type library, or looked up in the `names_` dictionary that
 * LoadInterfaces fills. Calls share `names_` and `queryInstance_`, and read or set them while
 * holding `section_`.
 */
#include "Creator.h"

#include "AspContext.h"
#include "ByteText.h"

#include <com/Bstr.h>
#include <com/ReportError.h>
#include <com/Variant.h>
#include <win/Handle.h>
#include <win/Text.h>

#include <cstring>
#include <cwchar>
#include <optional>
#include <string>

namespace kestrine {
namespace {

// {00020420-0000-0000-C000-000000000046}: the proxy of dispatch-only interfaces.
constexpr CLSID kDispatchProxy = {0x00020420, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The registry form of an IID: "{...}".
std::string IidText(REFIID iid) {
    wchar_t text[128];
    // StringFromGUID2 counts the terminating null, so a GUID returns 39 and the text is the first
    // 38 characters.
    const int length = StringFromGUID2(iid, text, 128);
    return length > 0 ? ToAnsiBytes(std::wstring_view(text, length - 1)) : std::string();
}

// The name an interface is registered under ("Interface\{iid}" of the classes root),
// read into 127 characters as the registry holds it (a name with a character that the
// ANSI code page lacks is not taken for the name it looks like); false when it is not
// registered.
bool RegisteredInterfaceName(REFIID iid, std::wstring& name) {
    win::UniqueKey key;
    const std::wstring path = L"Interface\\" + win::ToWide(IidText(iid));
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return false;
    wchar_t value[128] = {};
    DWORD size = 127 * sizeof(wchar_t);
    if (RegQueryValueExW(key.Get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and may include a stored terminator: a four-letter name with its null
    // gives 10 bytes, so 5 characters, and wcsnlen cuts that to 4.
    name.assign(value, wcsnlen(value, size / sizeof(wchar_t)));
    return true;
}

// The type's attributes, released with the scope.
class TypeAttributes {
public:
    // `info` is kept without a reference, so it must outlive this object. Callers check Result
    // before using the arrow operator, since the pointer is null after a failure.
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
    // Entries whose type cannot be resolved are skipped, so one bad reference does not hide the
    // rest. `visit` returns true to stop the loop; the result is S_OK whichever way it ends.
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

// A text value of the key "Interface\{iid}\<subkey>" (the default value when `value` is
// null), or nothing.
std::optional<std::wstring> InterfaceKeyValue(REFIID iid, const wchar_t* subkey, const wchar_t* value = nullptr) {
    wchar_t iidText[64];
    if (StringFromGUID2(iid, iidText, 64) <= 0) return std::nullopt;
    const std::wstring path = std::wstring(L"Interface\\") + iidText + L"\\" + subkey;
    win::UniqueKey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return std::nullopt;
    wchar_t text[64] = {};
    // Room for 63 characters and a terminator, enough for a braced GUID of 38; a longer value
    // makes the query fail and gives nothing.
    DWORD size = sizeof text - sizeof(wchar_t);
    if (RegQueryValueExW(key.Get(), value, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(text, wcsnlen(text, size / sizeof(wchar_t)));
}

bool IsDispatchType(ITypeInfo* info) {
    TypeAttributes attributes(info);
    // A pure dispinterface has its own type kind; a dual or dispatchable one may be described as a
    // vtable interface, so its flags are checked too.
    return SUCCEEDED(attributes.Result()) &&
           (attributes->typekind == TKIND_DISPATCH ||
            (attributes->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE)) != 0);
}

// The type information of an interface: from the object's own type library, else from
// the library (and version) the registry names for it.
com::ComPtr<ITypeInfo> InterfaceTypeInfo(IDispatch* object, REFIID iid) {
    com::ComPtr<ITypeInfo> info, found;
    com::ComPtr<ITypeLib> library;
    UINT index = 0;
    UINT count = 0;
    // The object's type information leads to its containing library, which is then searched by
    // IID. A failure at any step goes on to the registry.
    if (SUCCEEDED(object->GetTypeInfoCount(&count)) && count > 0 &&
        SUCCEEDED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put())) && info &&
        SUCCEEDED(info->GetContainingTypeLib(library.Put(), &index)) &&
        SUCCEEDED(library->GetTypeInfoOfGuid(iid, found.Put())))
        return found;
    const std::optional<std::wstring> libraryId = InterfaceKeyValue(iid, L"TypeLib");
    GUID libid;
    if (!libraryId || FAILED(CLSIDFromString(libraryId->c_str(), &libid))) return {};
    // Version 1.0 is assumed unless the registry gives one. Its parts are hexadecimal: `1.a` means
    // major 1, minor 10, and a text with only `2` leaves the minor at 0.
    unsigned major = 1, minor = 0;
    if (const std::optional<std::wstring> version = InterfaceKeyValue(iid, L"TypeLib", L"Version"))
        swscanf(version->c_str(), L"%x.%x", &major, &minor);
    library.Reset();
    found.Reset();
    if (FAILED(LoadRegTypeLib(libid, static_cast<WORD>(major), static_cast<WORD>(minor), LOCALE_NEUTRAL,
                              library.Put())) ||
        FAILED(library->GetTypeInfoOfGuid(iid, found.Put())))
        return {};
    return found;
}

// Whether a script can call the interface through its IDispatch slot: IDispatch itself,
// a dispinterface or dual interface by its type information, or without type
// information one that the registry marshals through the dispatch proxy.
bool IsDispatchInterface(IDispatch* object, REFIID iid) {
    if (IsEqualIID(iid, IID_IDispatch)) return true;
    if (const com::ComPtr<ITypeInfo> info = InterfaceTypeInfo(object, iid)) return IsDispatchType(info.Get());
    // No type information: only the dispatch proxy marks the interface as dispatch-based.
    CLSID proxy;
    const std::optional<std::wstring> proxyText = InterfaceKeyValue(iid, L"ProxyStubClsid32");
    return proxyText && SUCCEEDED(CLSIDFromString(proxyText->c_str(), &proxy)) && IsEqualCLSID(proxy, kDispatchProxy);
}

}  // namespace

void Creator::FinalRelease() {
    names_.Reset();
    KestrineObject::FinalRelease();
}

HRESULT Creator::ClassIdOf(BSTR progOrClsid, CLSID& clsid) const {
    if (!progOrClsid) return Error(L"ProgID or CLSID (as a string) must be specified", E_FAIL);
    // Exactly the caller's name or a refusal: a look-alike would create another class.
    const std::optional<std::string> name = ToAnsiName(com::View(progOrClsid));
    if (!name) return Error(NameRefusal(L"ProgID or CLSID", com::View(progOrClsid)).c_str(), E_INVALIDARG);
    const std::wstring text = win::ToWide(*name);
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
        if (!objectContext)
            return Error(L"CreateInstance needs an MTS/COM+ object context", com::kInvalidHandleResult);
        hr = objectContext->CreateInstance(clsid, IID_IDispatch, created.PutVoid());
        if (FAILED(hr)) return hr;
    } else {
        // The object is created through IUnknown, brought to the running state by OleRun and only
        // then asked for IDispatch; the order matters for servers whose objects start out merely
        // loaded.
        com::ComPtr<IUnknown> unknown;
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, unknown.PutVoid());
        if (SUCCEEDED(hr)) hr = OleRun(unknown.Get());
        if (SUCCEEDED(hr)) hr = unknown->QueryInterface(IID_IDispatch, created.PutVoid());
        if (FAILED(hr)) return hr;
    }
    // Null and empty names alike mean plain IDispatch here; Query takes that shortcut only for
    // null.
    if (SysStringLen(interfaceNameOrIid) == 0) {
        *object = created.Detach();
        return S_OK;
    }
    return Query(created.Get(), interfaceNameOrIid, object);
}

STDMETHODIMP Creator::CreateObject(BSTR progOrClsid, BSTR interfaceNameOrIid, IDispatch** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    return Trapped([&] { return Create(progOrClsid, interfaceNameOrIid, Creation::Plain, object); });
}

STDMETHODIMP Creator::CreateInstance(BSTR progOrClsid, BSTR interfaceNameOrIid, IDispatch** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    return Trapped([&] { return Create(progOrClsid, interfaceNameOrIid, Creation::InObjectContext, object); });
}

STDMETHODIMP Creator::QueryInterface(IDispatch* object, BSTR interfaceNameOrIid, IDispatch** result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    return Trapped([&] { return Query(object, interfaceNameOrIid, result); });
}

HRESULT Creator::Query(IDispatch* object, BSTR interfaceNameOrIid, IDispatch** result) {
    if (!interfaceNameOrIid) {
        // With no name the object itself is handed back with a new reference; a null object then
        // gives null and S_OK.
        if (object) object->AddRef();
        *result = object;
        return S_OK;
    }
    if (!object) return Error(L"An object must be specified", com::kInvalidHandleResult);
    if (!ToAnsiName(com::View(interfaceNameOrIid)))
        return Error(NameRefusal(L"interface name", com::View(interfaceNameOrIid)).c_str(), E_INVALIDARG);
    IID iid;
    HRESULT hr = ResolveInterface(object, interfaceNameOrIid, iid);
    if (FAILED(hr))
        return Error(L"Unable to find the specified interface!  Object doesn't implement it, or does not provide type "
                     L"information and the interface is not loaded specifically.",
                     hr);
    // The pointer really is of type `iid`; the IUnknown smart pointer only uses the leading slots
    // that every COM interface shares, and releases it if the dispatch check below refuses.
    com::ComPtr<IUnknown> found;
    hr = object->QueryInterface(iid, found.PutVoid());
    if (FAILED(hr)) return Error(L"QueryInterface failed to intercept the specified interface!", hr);
    // The pointer goes out in the IDispatch slot: a script would call any other vtable
    // as if it were IDispatch's.
    if (!IsDispatchInterface(object, iid))
        return Error(L"The specified interface is not dispatch-based, so a script cannot call it!", E_NOINTERFACE);
    *result = static_cast<IDispatch*>(static_cast<void*>(found.Detach()));
    return S_OK;
}

// Tries up to three sources in order. A braced name is parsed as an IID at once. Otherwise the
// object's type library is searched if `queryInstance_` is VARIANT_TRUE or no dictionary exists
// yet. The dictionary comes last: when it exists and `queryInstance_` is not VARIANT_TRUE, the
// object is not searched at all.
HRESULT Creator::ResolveInterface(IDispatch* object, BSTR name, IID& iid) {
    const std::string text = ToAnsiName(com::View(name)).value_or(std::string());  // checked by Query
    if (!text.empty() && text[0] == '{') return IIDFromString(win::ToWide(text).c_str(), &iid);
    bool searchObject;
    bool hasNames;
    {
        // Both values are read under one lock so that they belong together, and the lock is
        // dropped before the calls into the object.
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

// The comparison is exact and case-sensitive: `ifoo` does not match a registered `IFoo`.
bool Creator::RegisteredNameIs(REFIID iid, const std::string& name) {
    win::Lock lock(section_);
    std::wstring registered;
    // `name` came through the exact narrowing: widened, it is the caller's text.
    return RegisteredInterfaceName(iid, registered) && registered == win::ToWide(name);
}

// `found` must be false on entry, because the loop stops as soon as it is true. The first match in
// library order wins. A match does not prove that the object implements the interface; the
// QueryInterface call in Query settles that.
HRESULT Creator::SearchTypeLibrary(IDispatch* object, const std::string& name, IID& iid, bool& found) {
    UINT count = 0;
    if (SUCCEEDED(object->GetTypeInfoCount(&count)) && count == 0) {
        iid = IID_IDispatch;  // nothing to tell its interfaces apart by
        found = true;
        return S_OK;
    }
    com::ComPtr<ITypeInfo> info;
    // Missing type information counts as not found, so the caller can still try the dictionary;
    // failures of the library calls below are returned as errors.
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
        // `type` is declared before `attributes`, so it is destroyed after it and is still there
        // for ReleaseTypeAttr.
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

// Needs the dictionary to exist already. `names_` is copied under the lock to get a reference of
// its own, and the dictionary is called after the lock is released.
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

// Creates the dictionary on first use while holding the lock, so two threads cannot make two. From
// then on ResolveInterface skips the object search unless `queryInstance_` is VARIANT_TRUE, even
// if a script has only read the InterfaceNames property.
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
    return Trapped([&] { return LoadNames(pathToTypeLib); });
}

HRESULT Creator::LoadNames(BSTR pathToTypeLib) {
    com::ComPtr<IDictionary> names;
    HRESULT hr = Names(names);
    if (FAILED(hr)) return hr;
    const com::Bstr path = com::Bstr::Attach(MapPathOrKeep(pathToTypeLib));
    com::ComPtr<ITypeLib> library;
    hr = LoadTypeLibEx(path.Get() ? path.Get() : const_cast<wchar_t*>(L""), REGKIND_NONE, library.Put());
    if (FAILED(hr)) return hr;
    const UINT types = library->GetTypeInfoCount();
    // Each entry maps a name to its braced IID, the form that LookUpDictionary parses back.
    // Entries written before a failure stay in the dictionary.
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
            // Keys here are the registry's names for the interfaces, not the coclass name;
            // unregistered interfaces are left out. Returning false each time visits them all,
            // where SearchTypeLibrary stops at its first match.
            ForEachImplemented(type.Get(), attributes->cImplTypes, [&](REFIID implemented) {
                std::wstring name;
                if (!RegisteredInterfaceName(implemented, name)) return false;
                const com::Bstr registered(name);
                names->put_Item(registered.Get(), com::Variant::FromString(win::ToWide(IidText(implemented))));
                return false;
            });
        } else if (attributes->typekind == TKIND_DISPATCH) {
            names->put_Item(typeName.Get(), com::Variant::FromString(win::ToWide(IidText(attributes->guid))));
        }
    }
    return S_OK;
}

// Hands out the shared dictionary itself, not a copy, so entries that a script changes affect
// later name lookups.
STDMETHODIMP Creator::get_InterfaceNames(IDictionary** names) {
    if (!names) return E_POINTER;
    *names = nullptr;
    return Trapped([&] {
        com::ComPtr<IDictionary> dictionary;
        const HRESULT hr = Names(dictionary);
        if (FAILED(hr)) return hr;
        *names = dictionary.Detach();
        return S_OK;
    });
}

STDMETHODIMP Creator::get_QueryInstance(VARIANT_BOOL* value) {
    if (!value) return E_POINTER;
    return Trapped([&] {
        win::Lock lock(section_);
        *value = queryInstance_;
        return S_OK;
    });
}

STDMETHODIMP Creator::put_QueryInstance(VARIANT_BOOL value) {
    return Trapped([&] {
        win::Lock lock(section_);
        // Stored as given, and ResolveInterface compares it with VARIANT_TRUE, which is -1; a raw
        // 1 therefore does not turn the object search on.
        queryInstance_ = value;
        return S_OK;
    });
}

}  // namespace kestrine
