// The stand-in Request: a QueryString and a Form collection of named fields, each with
// one value or several (as a field sent more than once), in the order they were added.
#pragma once

#include "TestAsp.h"

#include <com/ComPtr.h>
#include <com/Object.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testasp {

using Fields = std::vector<std::pair<std::wstring, std::vector<std::wstring>>>;

class Request final : public com::AutomationObject<Request, IRequest> {
public:
    // IRequest
    STDMETHODIMP get_QueryString(IRequestDictionary** collection) override;
    STDMETHODIMP get_Form(IRequestDictionary** collection) override;
    STDMETHODIMP Add(BSTR collection, BSTR name, BSTR value) override;

private:
    std::shared_ptr<Fields> query_ = std::make_shared<Fields>();
    std::shared_ptr<Fields> form_ = std::make_shared<Fields>();
};

class RequestCollection final : public com::AutomationObject<RequestCollection, IRequestDictionary> {
public:
    static HRESULT Over(std::shared_ptr<Fields> fields, IRequestDictionary** collection);

    // IRequestDictionary
    STDMETHODIMP get_Item(VARIANT index, VARIANT* value) override;
    STDMETHODIMP get_Count(int* count) override;
    STDMETHODIMP get_Key(VARIANT index, VARIANT* key) override;

private:
    // The 1-based position or the name of a field; null when there is none.
    const Fields::value_type* Find(const VARIANT& index) const;

    std::shared_ptr<Fields> fields_;
};

class StringList final : public com::AutomationObject<StringList, IStringList> {
public:
    static HRESULT Of(std::vector<std::wstring> values, VARIANT* list);

    // IStringList
    STDMETHODIMP get_Item(VARIANT index, VARIANT* value) override;
    STDMETHODIMP get_Count(int* count) override;

private:
    std::vector<std::wstring> values_;
};

}  // namespace testasp
