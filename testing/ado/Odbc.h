// The database behind the test ADO: ODBC through the system's driver manager (under
// Wine: odbc32 -> unixODBC -> the SQLite ODBC driver). Text crosses ODBC as UTF-8 bytes
// through the narrow entry points, which the SQLite driver takes as they are.
#pragma once

#include <com/Variant.h>

#include <windows.h>
#include <sql.h>

#include <string>
#include <vector>

namespace testado {

struct ResultColumn {
    std::wstring name;
    LONG adoType = 0;
};

// A statement's whole result, read at once (a static client-side cursor).
struct ResultTable {
    std::vector<ResultColumn> columns;
    std::vector<std::vector<com::Variant>> rows;
    LONG rowsAffected = -1;
};

class OdbcConnection {
public:
    OdbcConnection() = default;
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    // False with `error` set when the driver refuses.
    bool Open(const std::wstring& connectionString, LONG loginTimeout, std::wstring& error);
    void Close();
    bool IsOpen() const { return connection_ != SQL_NULL_HDBC; }

    // Runs one statement and reads its rows, if any.
    bool Execute(const std::wstring& sql, LONG queryTimeout, ResultTable& result, std::wstring& error);

private:
    SQLHDBC connection_ = SQL_NULL_HDBC;
};

// The ADO type that stands for an ODBC SQL type.
LONG AdoTypeOf(SQLSMALLINT sqlType);

}  // namespace testado
