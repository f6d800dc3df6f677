/*
 * Opens a driver connection, runs statements on it and copies each result into memory before the
 * statement handle is freed. Execute describes the columns first and keeps their SQL types, which
 * decide how ReadValue fetches each cell. When a call fails, Diagnostics turns the records on its
 * handle into the error text, so it has to run before that handle is freed. The connections share
 * one ODBC environment, made on first use.
 */
#include "Odbc.h"

#include <win/Text.h>

#include <sqlext.h>

#include <cstdint>

namespace testado {
namespace {

SQLHENV Environment() {
    // The initializer runs once, even when threads arrive together. A failure is kept as well: the
    // handle then stays null and every later Open reports that there is no environment.
    static SQLHENV environment = [] {
        SQLHENV created = nullptr;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &created))) created = nullptr;
        if (!created) return created;
        // ODBC requires the version to be set before a connection handle can be allocated from the
        // environment.
        SQLSetEnvAttr(created, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return created;
    }();
    return environment;
}

std::string Utf8(const std::wstring& text) { return win::ToMultiByte(text, CP_UTF8); }
std::wstring FromUtf8(const std::string& text) { return win::ToWide(text, CP_UTF8); }

std::wstring Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::wstring text;
    // Diagnostic records count from 1, and the loop ends at the first number that has none. Two
    // records come out as "[state] message; [state] message".
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[1024] = {};
        SQLSMALLINT length = 0;
        // A message too long for the buffer comes back as success with info, so it is kept in its
        // shortened form.
        if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, record, state, &native, message, sizeof message, &length)))
            break;
        if (!text.empty()) text += L"; ";
        text += L"[" + FromUtf8(reinterpret_cast<char*>(state)) + L"] " + FromUtf8(reinterpret_cast<char*>(message));
    }
    // The fallback gives the caller a text even when the driver left no record.
    return text.empty() ? L"ODBC call failed" : text;
}

// A column's value in the VARIANT type that ADO would give it.
bool ReadValue(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT sqlType, com::Variant& value) {
    SQLLEN indicator = 0;
    switch (sqlType) {
        case SQL_INTEGER:
        case SQL_SMALLINT:
        case SQL_TINYINT:
        case SQL_BIGINT:
        case SQL_BIT: {
            // All whole-number types are fetched as 64 bits, so one call serves them and the
            // VARIANT type is chosen afterwards from the value.
            SQLBIGINT number = 0;
            if (!SQL_SUCCEEDED(SQLGetData(statement, column, SQL_C_SBIGINT, &number, 0, &indicator))) return false;
            // For a NULL only the indicator is set and the number means nothing, so this test
            // comes first.
            if (indicator == SQL_NULL_DATA) {
                value.vt = VT_NULL;
            } else if (sqlType == SQL_BIT) {
                value.vt = VT_BOOL;
                // VARIANT_TRUE is -1, so a 1 from the driver cannot be copied as it is.
                value.boolVal = number ? VARIANT_TRUE : VARIANT_FALSE;
            } else if (number >= INT32_MIN && number <= INT32_MAX) {
                value = com::Variant::FromLong(static_cast<LONG>(number));
            } else {
                // 2147483647 still fits a LONG, while 2147483648 comes here and becomes a double,
                // which is exact for whole numbers up to 2^53.
                value.vt = VT_R8;
                value.dblVal = static_cast<double>(number);
            }
            return true;
        }
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_NUMERIC:
        case SQL_DECIMAL: {
            // Decimal types are read as double too, so a column with ADO type 131 carries VT_R8
            // values.
            double number = 0;
            if (!SQL_SUCCEEDED(SQLGetData(statement, column, SQL_C_DOUBLE, &number, 0, &indicator))) return false;
            if (indicator == SQL_NULL_DATA) {
                value.vt = VT_NULL;
            } else {
                value.vt = VT_R8;
                value.dblVal = number;
            }
            return true;
        }
        default: {
            std::string bytes;
            char chunk[4096];
            // Long values come in pieces, each call going on where the last one stopped. For 5000
            // bytes the first call reports 5000 and yields 4095, the second reports 905, yields
            // them and returns SQL_SUCCESS, which ends the loop.
            for (;;) {
                const SQLRETURN rc = SQLGetData(statement, column, SQL_C_CHAR, chunk, sizeof chunk, &indicator);
                if (rc == SQL_NO_DATA) break;
                if (!SQL_SUCCEEDED(rc)) return false;
                if (indicator == SQL_NULL_DATA) {
                    value.vt = VT_NULL;
                    return true;
                }
                // The indicator tells how many bytes were left before this call, not how many were
                // written. From 4096 on the piece was cut, and one byte of the chunk holds the
                // terminator, hence 4095.
                const size_t available = indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof chunk)
                                             ? sizeof chunk - 1
                                             : static_cast<size_t>(indicator);
                bytes.append(chunk, available);
                if (rc == SQL_SUCCESS) break;
            }
            // Converted only once all pieces are joined, because a chunk border can fall inside a
            // multi-byte UTF-8 character.
            value = com::Variant::FromString(FromUtf8(bytes));
            return true;
        }
    }
}

}  // namespace

// Types without a case count as adVarChar, in line with ReadValue, which fetches types it does not
// list as text.
LONG AdoTypeOf(SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_CHAR: return 129;           // adChar
        case SQL_VARCHAR: return 200;        // adVarChar
        case SQL_LONGVARCHAR: return 201;    // adLongVarChar
        case SQL_WCHAR: return 130;          // adWChar
        case SQL_WVARCHAR: return 202;       // adVarWChar
        case SQL_WLONGVARCHAR: return 203;   // adLongVarWChar
        case SQL_DECIMAL:
        case SQL_NUMERIC: return 131;        // adNumeric
        case SQL_SMALLINT: return 2;         // adSmallInt
        case SQL_INTEGER: return 3;          // adInteger
        case SQL_REAL: return 4;             // adSingle
        case SQL_FLOAT:
        case SQL_DOUBLE: return 5;           // adDouble
        case SQL_BIT: return 11;             // adBoolean
        case SQL_TINYINT: return 17;         // adUnsignedTinyInt
        case SQL_BIGINT: return 20;          // adBigInt
        case SQL_BINARY: return 128;         // adBinary
        case SQL_VARBINARY: return 204;      // adVarBinary
        case SQL_LONGVARBINARY: return 205;  // adLongVarBinary
        case SQL_DATE:
        case SQL_TYPE_DATE: return 133;      // adDBDate
        case SQL_TIME:
        case SQL_TYPE_TIME: return 134;      // adDBTime
        case SQL_TIMESTAMP:
        case SQL_TYPE_TIMESTAMP: return 135; // adDBTimeStamp
        case SQL_GUID: return 72;            // adGUID
        default: return 200;
    }
}

OdbcConnection::~OdbcConnection() { Close(); }

bool OdbcConnection::Open(const std::wstring& connectionString, LONG loginTimeout, std::wstring& error) {
    // An earlier connection is dropped first, so its handle does not leak; after a failed Open the
    // object is therefore closed, whatever it was before.
    Close();
    const SQLHENV environment = Environment();
    if (environment == SQL_NULL_HENV) {
        error = L"No ODBC environment";
        return false;
    }
    SQLHDBC created = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment, &created))) {
        // No connection handle exists yet, so the records are on the environment.
        error = Diagnostics(SQL_HANDLE_ENV, environment);
        return false;
    }
    // The login timeout has to be set before connecting. The number itself travels in the pointer
    // argument, and zero or less leaves the driver's default.
    if (loginTimeout > 0)
        SQLSetConnectAttr(created, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(loginTimeout)), 0);
    std::string text = Utf8(connectionString);
    SQLCHAR completed[1024];
    SQLSMALLINT completedLength = 0;
    // SQL_DRIVER_NOPROMPT keeps the driver from showing a dialog: a connection string that lacks
    // something fails instead of waiting for a user.
    const SQLRETURN rc = SQLDriverConnect(created, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, completed,
                                          sizeof completed, &completedLength, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        error = Diagnostics(SQL_HANDLE_DBC, created);
        SQLFreeHandle(SQL_HANDLE_DBC, created);
        return false;
    }
    // Stored only once connected, so IsOpen never reports a handle that is merely allocated.
    connection_ = created;
    return true;
}

void OdbcConnection::Close() {
    if (connection_ == SQL_NULL_HDBC) return;
    // A handle that is still connected cannot be freed, so the disconnect comes first.
    SQLDisconnect(connection_);
    SQLFreeHandle(SQL_HANDLE_DBC, connection_);
    connection_ = SQL_NULL_HDBC;
}

bool OdbcConnection::Execute(const std::wstring& sql, LONG queryTimeout, ResultTable& result, std::wstring& error) {
    // Clears what an earlier run left and puts rowsAffected back to -1. A failure further down can
    // leave columns and rows behind, so the result counts only after a true return.
    result = ResultTable{};
    if (connection_ == SQL_NULL_HDBC) {
        error = L"The connection is not open";
        return false;
    }
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection_, &statement))) {
        error = Diagnostics(SQL_HANDLE_DBC, connection_);
        return false;
    }
    // Frees the statement on every way out from here on, after the error text has been copied.
    struct Free {
        SQLHSTMT s;
        ~Free() { SQLFreeHandle(SQL_HANDLE_STMT, s); }
    } freeStatement{statement};
    if (queryTimeout > 0)
        SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(queryTimeout)), 0);

    std::string text = Utf8(sql);
    const SQLRETURN rc = SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    // SQL_NO_DATA is the answer to an update or delete that matched no rows, which is a success.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
        error = Diagnostics(SQL_HANDLE_STMT, statement);
        return false;
    }
    SQLLEN affected = -1;
    if (SQL_SUCCEEDED(SQLRowCount(statement, &affected))) result.rowsAffected = static_cast<LONG>(affected);
    SQLSMALLINT columnCount = 0;
    SQLNumResultCols(statement, &columnCount);
    std::vector<SQLSMALLINT> sqlTypes;
    // ODBC counts columns from 1 and the vectors from 0: column 1 is kept in sqlTypes[0] and read
    // below as i + 1.
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(columnCount); ++i) {
        SQLCHAR name[512] = {};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        if (!SQL_SUCCEEDED(SQLDescribeCol(statement, i, name, sizeof name, &nameLength, &type, &size, &digits, &nullable))) {
            error = Diagnostics(SQL_HANDLE_STMT, statement);
            return false;
        }
        result.columns.push_back({FromUtf8(reinterpret_cast<char*>(name)), AdoTypeOf(type)});
        // Kept beside the ADO type because ReadValue needs the ODBC one, and AdoTypeOf maps
        // several to the same number, such as SQL_FLOAT and SQL_DOUBLE to 5.
        sqlTypes.push_back(type);
    }
    // Fetching from a statement that has no result set is an ODBC error, so an insert or update
    // ends here.
    if (columnCount == 0) return true;
    for (;;) {
        const SQLRETURN fetched = SQLFetch(statement);
        if (fetched == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(fetched)) {
            error = Diagnostics(SQL_HANDLE_STMT, statement);
            return false;
        }
        std::vector<com::Variant> row(sqlTypes.size());
        // Cells are read from left to right, since many drivers allow SQLGetData only in rising
        // column order.
        for (size_t i = 0; i < sqlTypes.size(); ++i) {
            if (!ReadValue(statement, static_cast<SQLUSMALLINT>(i + 1), sqlTypes[i], row[i])) {
                error = Diagnostics(SQL_HANDLE_STMT, statement);
                return false;
            }
        }
        result.rows.push_back(std::move(row));
    }
    return true;
}

}  // namespace testado
