// What the library knows of ADO: the two interface identities it asks objects for, the
// class it creates, and the enumeration values it passes. ADO itself is reached by
// ProgID and called by member name (com/LateBound.h).
#pragma once

#include <com/ComPtr.h>

#include <oaidl.h>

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

// `object` when it answers `iid` (a new reference through IDispatch), else null.
com::ComPtr<IDispatch> Answering(IDispatch* object, REFIID iid);

}  // namespace kestrine::ado
