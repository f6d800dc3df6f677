// The errors the stand-in raises, with ADO's numbers and texts, so that callers see
// what they would see from ADO.
#pragma once

#include <com/ReportError.h>

#include <string>

namespace testado {

constexpr HRESULT kObjectClosed = static_cast<HRESULT>(0x800A0E78);
constexpr HRESULT kObjectOpen = static_cast<HRESULT>(0x800A0E79);
constexpr HRESULT kNoCurrentRecord = static_cast<HRESULT>(0x800A0BCD);
constexpr HRESULT kItemNotFound = static_cast<HRESULT>(0x800A0CC1);
constexpr HRESULT kInvalidConnection = static_cast<HRESULT>(0x800A0E7D);
constexpr HRESULT kProviderNotFound = static_cast<HRESULT>(0x800A0E7A);

// An error of ADO itself, with its text, raised by `source` ("ADODB.Recordset", ...).
HRESULT AdoError(const wchar_t* source, REFIID iid, HRESULT hr);
// An error of the database (the driver's diagnostics), as E_FAIL.
HRESULT ProviderError(REFIID iid, const std::wstring& text);

}  // namespace testado
