// Formatter: SQL literals and HTML attribute values for scripts that build SQL and HTML
// by hand, and a recordset field read that falls back to a default. Holds no state.
#pragma once

#include "Kestrine.h"
#include "KestrineObject.h"

#include <com/Variant.h>

namespace kestrine {

class Formatter final : public KestrineObject<Formatter, IFormatter> {
public:
    static const CLSID& ClassId() { return CLSID_Formatter; }

    // IFormatter
    STDMETHODIMP SqlStr(VARIANT anyValue, VARIANT_BOOL nullAllowed, BSTR* result) override;
    STDMETHODIMP SqlParm(VARIANT anyValue, VARIANT_BOOL nullAllowed, BSTR* result) override;
    STDMETHODIMP SafeField(VARIANT recordset, VARIANT field, VARIANT defaultValue, VARIANT* value) override;
    STDMETHODIMP StrReplace(BSTR source, BSTR search, BSTR replace, BSTR* result) override;
    STDMETHODIMP ValueStr(BSTR source, BSTR* result) override;

protected:
    HRESULT FinalConstruct() override { return AggregateFreeThreadedMarshaler(); }

private:
    // The field's value into `value` (which holds the default); failures reported.
    HRESULT ReadField(IDispatch* recordset, const VARIANT& field, com::Variant& value, const wchar_t*& step);
};

}  // namespace kestrine
