// WebUI: turns where a form's values come from, the current record of an ADO
// recordset or the fields of an ASP request, into one Dictionary, optionally taking
// only some fields and renaming them; holds the WebForm that shows them.
#pragma once

#include "Kestrine.h"
#include "KestrineObject.h"

#include <com/ComPtr.h>

#include <string>

namespace kestrine {

class WebUI final : public KestrineObject<WebUI, IWebUI> {
public:
    static const CLSID& ClassId() { return CLSID_WebUI; }

    // IWebUI
    STDMETHODIMP get_Form(IWebForm** form) override;
    STDMETHODIMP put_Form(IWebForm* form) override;
    STDMETHODIMP get_FieldDelimiter(BSTR* delimiter) override;
    STDMETHODIMP put_FieldDelimiter(BSTR delimiter) override;
    STDMETHODIMP R2D(IDispatch* source, VARIANT selectiveFields, IDictionary** dictionary) override;

protected:
    HRESULT FinalConstruct() override;
    void FinalRelease() override;

private:
    HRESULT CopyRecord(IDispatch* recordset, IDictionary* selective, IDictionary* result);

    std::wstring delimiter_ = L";";
    com::ComPtr<IWebForm> form_;
};

}  // namespace kestrine
