/*
 * Walks a recordset's fields through late-bound IDispatch calls: ForEachField reads the collection
 * and its count, then gets each field from FieldAt and hands it to the visitor.
 */
#include "Ado.h"

#include <com/LateBound.h>
#include <com/Variant.h>

namespace kestrine::ado {

const IID IID_Connection = {0x00000550, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
const IID IID_Recordset = {0x0000054F, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
const CLSID CLSID_Recordset = {0x00000535, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};

HRESULT FieldAt(IDispatch* fields, LONG position, com::ComPtr<IDispatch>& field) {
    field.Reset();
    com::Variant answer;
    const HRESULT hr = com::GetProperty(fields, L"Item", &answer, com::Variant::FromLong(position));
    if (FAILED(hr)) return hr;
    field = com::DispatchIn(answer);
    // An answer without an object counts as a failure, so S_OK comes with a field.
    return field ? S_OK : E_NOINTERFACE;
}

HRESULT ForEachField(IDispatch* recordset, const std::function<HRESULT(IDispatch* field)>& visit) {
    com::ComPtr<IDispatch> fields;
    LONG count = 0;
    HRESULT hr = com::GetObjectProperty(recordset, L"Fields", fields);
    if (SUCCEEDED(hr)) hr = com::GetLong(fields.Get(), L"Count", &count);
    // Positions start at 0. The first failure, the visitor's included, ends the walk and is
    // returned. The count is read once, so a visitor must not add or remove fields.
    for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
        com::ComPtr<IDispatch> field;
        hr = FieldAt(fields.Get(), i, field);
        if (SUCCEEDED(hr)) hr = visit(field.Get());
    }
    return hr;
}

}  // namespace kestrine::ado
