/*
 * Makes Fields and Field objects on request, each holding a reference to the Recordset and not to
 * its rows. A Field looks up its value at every read, so it follows the cursor as the Recordset
 * moves, while its name and type are copied when it is made and can still be read after the
 * Recordset closes.
 */
#include "RecordFields.h"

#include "AdoErrors.h"

namespace testado {

HRESULT RecordFields::Of(Recordset* recordset, com::ComPtr<RecordFields>& fields) {
    const HRESULT hr = com::CreateObject(fields);
    // The reference goes one way: the Recordset does not store the Fields object it hands out, so
    // the two do not keep each other alive.
    if (SUCCEEDED(hr)) fields->recordset_ = com::ComPtr<Recordset>(recordset);
    return hr;
}

STDMETHODIMP RecordFields::get_Count(LONG* count) {
    if (!count) return E_POINTER;
    const ResultTable* result = recordset_->Result();
    if (!result) return AdoError(L"ADODB.Fields", IID_Fields, kObjectClosed);
    *count = static_cast<LONG>(result->columns.size());
    return S_OK;
}

STDMETHODIMP RecordFields::get_Item(VARIANT index, Field** field) {
    if (!field) return E_POINTER;
    *field = nullptr;
    const ResultTable* result = recordset_->Result();
    if (!result) return AdoError(L"ADODB.Fields", IID_Fields, kObjectClosed);
    const VARIANT& key = index.vt == (VT_BYREF | VT_VARIANT) && index.pvarVal ? *index.pvarVal : index;
    // One past the last column stands for "not found", so a single bounds test below covers an
    // unknown name, a key that is no number and a number out of range.
    size_t column = result->columns.size();
    if (key.vt == VT_BSTR) {
        for (size_t i = 0; i < result->columns.size(); ++i) {
            // Case is ignored, and with duplicate names the first column wins; the others can be
            // reached by number.
            if (CompareStringOrdinal(result->columns[i].name.c_str(), -1, key.bstrVal ? key.bstrVal : L"", -1, TRUE) ==
                CSTR_EQUAL) {
                column = i;
                break;
            }
        }
    } else {
        // Numbers count from 0: with three columns 2 is the last and 3 is not found, while -1
        // leaves the "not found" value in place. A text key is always taken as a name, even "1".
        com::Variant number;
        if (SUCCEEDED(VariantChangeType(&number, const_cast<VARIANT*>(&key), 0, VT_I4)) && number.lVal >= 0)
            column = static_cast<size_t>(number.lVal);
    }
    if (column >= result->columns.size()) return AdoError(L"ADODB.Fields", IID_Fields, kItemNotFound);
    com::ComPtr<RecordField> made;
    const HRESULT hr = RecordField::Of(recordset_.Get(), column, made);
    return FAILED(hr) ? hr : made->QueryInterface(IID_Field, reinterpret_cast<void**>(field));
}

HRESULT RecordField::Of(Recordset* recordset, size_t column, com::ComPtr<RecordField>& field) {
    const HRESULT hr = com::CreateObject(field);
    if (FAILED(hr)) return hr;
    field->recordset_ = com::ComPtr<Recordset>(recordset);
    field->column_ = column;
    // Needs an open recordset and a column within it, both of which get_Item has checked.
    field->description_ = recordset->Result()->columns[column];
    return S_OK;
}

STDMETHODIMP RecordField::get_Value(VARIANT* value) {
    if (!value) return E_POINTER;
    VariantInit(value);
    const std::vector<com::Variant>* row = recordset_->CurrentRow();
    // A closed recordset has no current row either and gives this same error.
    if (!row) return AdoError(L"ADODB.Field", IID_Field, kNoCurrentRecord);
    // The caller gets a copy, which outlasts a move or Close.
    return com::CopyVariant(value, (*row)[column_]);
}

STDMETHODIMP RecordField::get_Name(BSTR* name) {
    if (!name) return E_POINTER;
    *name = SysAllocStringLen(description_.name.data(), static_cast<UINT>(description_.name.size()));
    return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP RecordField::get_Type(LONG* type) {
    if (!type) return E_POINTER;
    *type = description_.adoType;
    return S_OK;
}

}  // namespace testado
