// What the library knows of ADO: the two interface identities it asks objects for, the
// class it creates, and the enumeration values it passes. ADO itself is reached by
// ProgID and called by member name (com/LateBound.h).
#pragma once

#include <com/ComPtr.h>

#include <oaidl.h>

#include <functional>

namespace kestrine::ado {

extern const IID IID_Connection;  // ADODB _Connection
extern const IID IID_Recordset;   // ADODB _Recordset
extern const CLSID CLSID_Recordset;

constexpr wchar_t kConnectionProgId[] = L"ADODB.Connection";
constexpr wchar_t kCommandProgId[] = L"ADODB.Command";

enum : LONG {
    adOpenUnspecified = -1,
    adOpenForwardOnly = 0,
    adOpenStatic = 3,
    adLockUnspecified = -1,
    adLockReadOnly = 1,
    adUseClient = 3,
    adCmdUnspecified = -1,
    adCmdText = 1,
    adExecuteNoRecords = 128,
};

// The field at `position` (from 0) of a Fields collection; a Fields item that is no
// object answers E_NOINTERFACE.
HRESULT FieldAt(IDispatch* fields, LONG position, com::ComPtr<IDispatch>& field);

// Each field of the recordset's Fields, by position from 0, handed to `visit`; the walk
// stops at the first failure (of ADO or of `visit`) and answers it.
HRESULT ForEachField(IDispatch* recordset, const std::function<HRESULT(IDispatch* field)>& visit);

}  // namespace kestrine::ado
