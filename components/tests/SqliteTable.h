// A connection of the test ADO to the SQLite file named by an environment variable, with
// its table made afresh by the given statements, and what a query's first field holds:
// for tests that check what the library's Database classes wrote into a row.
#pragma once

#include "Ado.h"

#include <com/ComPtr.h>
#include <com/LateBound.h>
#include <com/Variant.h>
#include <win/Text.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

namespace sqlite_table {

// An empty text, or what failed.
inline std::string Open(const char* path_variable, std::initializer_list<const wchar_t*> statements,
                        com::ComPtr<IDispatch>& connection) {
    const char* path = std::getenv(path_variable);
    if (!path) return std::string(path_variable) + " is not set";
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(kestrine::ado::kConnectionProgId, &clsid))) return "ADODB.Connection is not registered";
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, connection.PutVoid())))
        return "ADODB.Connection could not be created";
    const std::wstring connect = L"Driver={SQLite3};Database=" + win::ToWide(path);
    if (FAILED(com::PutProperty(connection.Get(), L"ConnectionString", com::Variant::FromString(connect))) ||
        FAILED(com::CallMethod(connection.Get(), L"Open", nullptr)))
        return std::string("the database could not be opened: ") + path;
    for (const wchar_t* sql : statements) {
        if (FAILED(com::CallMethod(connection.Get(), L"Execute", nullptr, com::Variant::FromString(sql))))
            return "failed: " + win::ToMultiByte(sql, CP_UTF8);
    }
    return {};
}

// The first field of the first record that `sql` selects.
inline HRESULT FirstField(IDispatch* connection, const wchar_t* sql, com::Variant& value) {
    com::Variant answer;
    HRESULT hr = com::CallMethod(connection, L"Execute", &answer, com::Variant::FromString(sql));
    if (FAILED(hr)) return hr;
    com::ComPtr<IDispatch> records = com::DispatchIn(answer);
    com::ComPtr<IDispatch> fields, field;
    if (!records) return E_UNEXPECTED;
    if (FAILED(hr = com::GetObjectProperty(records.Get(), L"Fields", fields))) return hr;
    if (FAILED(hr = kestrine::ado::FieldAt(fields.Get(), 0, field))) return hr;
    return com::GetProperty(field.Get(), L"Value", &value);
}

}  // namespace sqlite_table
