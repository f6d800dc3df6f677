/*
 * Keeps a request's fields in two lists, filled through Add and read through COM collection
 * objects. A RequestCollection shares its list with the Request, so it sees fields added after it
 * was obtained and keeps the list alive by itself. Looking up an item copies that field's values
 * into a new StringList, which later additions do not change. Positions count from 1 throughout.
 */
#include "Request.h"

#include <com/Bstr.h>
#include <com/Variant.h>

namespace testasp {
namespace {

// Unwraps one level of VT_BYREF | VT_VARIANT, the form in which a script's variable can arrive, so
// that callers can test the inner type.
const VARIANT& Dereferenced(const VARIANT& value) {
    return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

// Automation passes an omitted optional argument as this error value.
bool IsMissing(const VARIANT& value) { return value.vt == VT_ERROR && value.scode == DISP_E_PARAMNOTFOUND; }

}  // namespace

STDMETHODIMP Request::get_QueryString(IRequestDictionary** collection) {
    return RequestCollection::Over(query_, collection);
}

STDMETHODIMP Request::get_Form(IRequestDictionary** collection) { return RequestCollection::Over(form_, collection); }

STDMETHODIMP Request::Add(BSTR collection, BSTR name, BSTR value) {
    // The match is exact and case-sensitive; any other collection name selects the form.
    Fields& fields = com::View(collection) == L"QueryString" ? *query_ : *form_;
    const std::wstring key(com::View(name));
    for (auto& field : fields) {
        // Names compare without regard to case, and a repeat joins the first field: adding "a" =
        // 1, then "A" = 2, leaves one field "a" with the values 1 and 2.
        if (CompareStringOrdinal(field.first.c_str(), -1, key.c_str(), -1, TRUE) == CSTR_EQUAL) {
            field.second.emplace_back(com::View(value));
            return S_OK;
        }
    }
    fields.push_back({key, {std::wstring(com::View(value))}});
    return S_OK;
}

HRESULT RequestCollection::Over(std::shared_ptr<Fields> fields, IRequestDictionary** collection) {
    if (!collection) return E_POINTER;
    com::ComPtr<RequestCollection> made;
    const HRESULT hr = com::CreateObject(made);
    if (FAILED(hr)) return hr;
    made->fields_ = std::move(fields);
    return made->QueryInterface(IID_IRequestDictionary, reinterpret_cast<void**>(collection));
}

const Fields::value_type* RequestCollection::Find(const VARIANT& argument) const {
    const VARIANT& index = Dereferenced(argument);
    // A string is always a name here, even "2"; other types are converted to a position.
    if (index.vt == VT_BSTR) {
        for (const auto& field : *fields_) {
            if (CompareStringOrdinal(field.first.c_str(), -1, com::View(index.bstrVal).data(),
                                     static_cast<int>(SysStringLen(index.bstrVal)), TRUE) == CSTR_EQUAL)
                return &field;
        }
        return nullptr;
    }
    com::Variant number;
    if (FAILED(VariantChangeType(&number, const_cast<VARIANT*>(&index), 0, VT_I4))) return nullptr;
    // Position 0 must be refused before the subtraction below, which would wrap around to a huge
    // index.
    if (number.lVal < 1 || static_cast<size_t>(number.lVal) > fields_->size()) return nullptr;
    return &(*fields_)[static_cast<size_t>(number.lVal) - 1];
}

STDMETHODIMP RequestCollection::get_Item(VARIANT index, VARIANT* value) {
    if (!value) return E_POINTER;
    VariantInit(value);
    if (IsMissing(index)) return E_INVALIDARG;
    const Fields::value_type* field = Find(index);
    return field ? StringList::Of(field->second, value) : S_OK;  // ASP answers Empty for an unknown name
}

STDMETHODIMP RequestCollection::get_Count(int* count) {
    if (!count) return E_POINTER;
    *count = static_cast<int>(fields_->size());
    return S_OK;
}

STDMETHODIMP RequestCollection::get_Key(VARIANT index, VARIANT* key) {
    if (!key) return E_POINTER;
    VariantInit(key);
    const Fields::value_type* field = Find(index);
    // Unlike get_Item, an unknown field is an error here.
    if (!field) return E_INVALIDARG;
    com::Variant::FromString(field->first).MoveTo(key);
    return S_OK;
}

HRESULT StringList::Of(std::vector<std::wstring> values, VARIANT* list) {
    com::ComPtr<StringList> made;
    const HRESULT hr = com::CreateObject(made);
    if (FAILED(hr)) return hr;
    made->values_ = std::move(values);
    list->vt = VT_DISPATCH;
    return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&list->pdispVal));
}

STDMETHODIMP StringList::get_Item(VARIANT index, VARIANT* value) {
    if (!value) return E_POINTER;
    VariantInit(value);
    std::wstring text;
    // Without an index, the values 1 and 2 give "1, 2", and an empty list gives an empty string.
    if (IsMissing(index)) {  // all values, joined as ASP joins them
        for (size_t i = 0; i < values_.size(); ++i) text += (i ? L", " : L"") + values_[i];
    } else {
        com::Variant number;
        // Strings are converted too, so "2" means the second value here, unlike in
        // RequestCollection::Find.
        if (FAILED(VariantChangeType(&number, const_cast<VARIANT*>(&Dereferenced(index)), 0, VT_I4)) ||
            number.lVal < 1 || static_cast<size_t>(number.lVal) > values_.size())
            return E_INVALIDARG;
        text = values_[static_cast<size_t>(number.lVal) - 1];
    }
    com::Variant::FromString(text).MoveTo(value);
    return S_OK;
}

STDMETHODIMP StringList::get_Count(int* count) {
    if (!count) return E_POINTER;
    *count = static_cast<int>(values_.size());
    return S_OK;
}

}  // namespace testasp
