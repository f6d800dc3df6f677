// WebForm: HTML form elements for ASP pages, filled from the Fields Dictionary of
// current values so that a redisplayed form shows what the user entered. Option keys
// and values inside attributes are escaped; labels, Misc and button texts are markup.
#pragma once

#include "FormatRules.h"
#include "Kestrine.h"
#include "KestrineObject.h"

#include <com/ComPtr.h>
#include <com/Variant.h>

#include <string>
#include <vector>

namespace kestrine {

class WebForm final : public KestrineObject<WebForm, IWebForm> {
public:
    static const CLSID& ClassId() { return CLSID_WebForm; }

    // IWebForm
    STDMETHODIMP get_Fields(IDictionary** fields) override;
    STDMETHODIMP put_Fields(IDictionary* fields) override;
    STDMETHODIMP putref_Fields(IDictionary* fields) override;
    STDMETHODIMP get_FieldDelimiter(BSTR* delimiter) override;
    STDMETHODIMP put_FieldDelimiter(BSTR delimiter) override;
    STDMETHODIMP FormBegin(BSTR name, BSTR action, BSTR method, BSTR target, BSTR misc, BSTR* html) override;
    STDMETHODIMP FormEnd(BSTR* html) override;
    STDMETHODIMP TextField(BSTR name, SHORT maxLength, BSTR value, SHORT size, BSTR misc, BSTR* html) override;
    STDMETHODIMP Button(BSTR text, BSTR type, BSTR misc, BSTR* html) override;
    STDMETHODIMP CheckboxField(BSTR name, VARIANT values, VARIANT selectedValues, BSTR layout, BSTR misc,
                               BSTR* html) override;
    STDMETHODIMP CheckListboxField(BSTR name, VARIANT values, BSTR width, BSTR height, VARIANT selectedValues,
                                   BSTR layout, BSTR misc, BSTR* html) override;
    STDMETHODIMP FormButton(BSTR name, BSTR value, BSTR type, BSTR misc, BSTR* html) override;
    STDMETHODIMP HiddenField(BSTR name, BSTR value, BSTR* html) override;
    STDMETHODIMP RadioField(BSTR name, VARIANT values, VARIANT selectedValue, BSTR layout, BSTR misc,
                            BSTR* html) override;
    STDMETHODIMP SelectField(BSTR name, VARIANT options, LONG size, VARIANT selectedValues,
                             VARIANT_BOOL writeSelectTags, BSTR misc, BSTR* html) override;
    STDMETHODIMP MemoField(BSTR name, SHORT columns, SHORT rows, BSTR value, BSTR misc, BSTR* html) override;
    STDMETHODIMP PasswordField(BSTR name, SHORT maxLength, SHORT size, BSTR misc, BSTR* html) override;

protected:
    HRESULT FinalConstruct() override;
    void FinalRelease() override;

private:
    // A member's work under the library's barrier. A text that the ANSI code page cannot
    // take fails the member with a text of its own: no element is written with an empty
    // name or value in its place.
    template <class Work>
    HRESULT Markup(Work&& work) const {
        return Trapped([&]() -> HRESULT {
            try {
                return work();
            } catch (const AnsiConversionError&) {
                return Error(L"A text of this element cannot be converted to the system code page.",
                             AnsiConversionError::kResult);
            }
        });
    }
    com::ComPtr<IDictionary> CurrentFields();
    // The value of an element: the Fields item for `name` when the key exists (no
    // value when that item has no text), else `value`.
    std::wstring ValueOf(BSTR name, BSTR value);
    HRESULT OptionList(const VARIANT& values, const wchar_t* refusal, com::ComPtr<IDictionary>& list);
    // The options of an option list argument: key (the option's value) and visible text.
    struct Option {
        std::wstring key;
        std::wstring text;
    };
    HRESULT Options(const VARIANT& values, std::vector<Option>& options);
    HRESULT SelectedSet(BSTR name, const VARIANT& selectedValues, com::ComPtr<IDictionary>& selected);
    HRESULT Checkboxes(BSTR name, const VARIANT& values, const VARIANT& selectedValues, BSTR layout, BSTR misc,
                       std::wstring& html);

    std::wstring delimiter_ = L";";
    com::ComPtr<IDictionary> fields_;
};

}  // namespace kestrine
