// The Fields collection of a recordset and its Field objects: names, ADO types, and the
// values of the recordset's current row.
#pragma once

#include "Recordset.h"
#include "TestAdo.h"

#include <com/ComPtr.h>
#include <com/Object.h>

namespace testado {

class RecordFields final : public com::AutomationObject<RecordFields, Fields> {
public:
    static HRESULT Of(Recordset* recordset, com::ComPtr<RecordFields>& fields);

    // Fields
    STDMETHODIMP get_Item(VARIANT index, Field** field) override;
    STDMETHODIMP get_Count(LONG* count) override;

private:
    com::ComPtr<Recordset> recordset_;
};

class RecordField final : public com::AutomationObject<RecordField, Field> {
public:
    static HRESULT Of(Recordset* recordset, size_t column, com::ComPtr<RecordField>& field);

    // Field
    STDMETHODIMP get_Value(VARIANT* value) override;
    STDMETHODIMP get_Name(BSTR* name) override;
    STDMETHODIMP get_Type(LONG* type) override;

private:
    com::ComPtr<Recordset> recordset_;
    size_t column_ = 0;
    ResultColumn description_;
};

}  // namespace testado
