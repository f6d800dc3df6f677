/*
 * Creates collections by name through the registry: a ProgID is turned into a CLSID, an instance
 * is made from that, and a failure of either step is reported under the calling class and
 * interface.
 */
#include "CollectionByProgId.h"

#include "ErrorReporting.h"

#include <string>

namespace kestrine {
namespace {

template <class Interface>
HRESULT Create(REFCLSID clsid, REFIID iid, const wchar_t* className, com::ComPtr<Interface>& out) {
    // For className "List" the lookup key is "Kestrine.List", with no version suffix.
    const std::wstring progId = std::wstring(L"Kestrine.") + className;
    CLSID created;
    HRESULT hr = CLSIDFromProgID(progId.c_str(), &created);
    if (FAILED(hr))
        return ReportErrorInfo(clsid, (L"Could not find the " + progId + L" object in the registry").c_str(), iid, hr);
    hr = CoCreateInstance(created, nullptr, CLSCTX_ALL, __uuidof(Interface), out.PutVoid());
    if (FAILED(hr)) return ReportErrorInfo(clsid, (L"Could not create an " + progId + L" object").c_str(), iid, hr);
    return S_OK;
}

}  // namespace

HRESULT NewListByProgId(REFCLSID clsid, REFIID iid, com::ComPtr<IList>& list) {
    return Create(clsid, iid, L"List", list);
}

HRESULT NewDictionaryByProgId(REFCLSID clsid, REFIID iid, com::ComPtr<IDictionary>& dictionary) {
    return Create(clsid, iid, L"Dictionary", dictionary);
}

}  // namespace kestrine
