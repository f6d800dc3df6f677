// What the stand-in changes in a statement before SQLite runs it: the SQL Server forms
// that the library writes and SQLite lacks.
#pragma once

#include <string>

namespace testado {

// "select @@identity" becomes SQLite's last_insert_rowid() on the same connection;
// bracketed names ([a]]b], "]" doubled inside) become back-quoted ones (`a]b`), which
// SQLite never takes for a string literal as it may a double-quoted name.
// String literals pass unchanged.
std::wstring ToSqlite(const std::wstring& sql);

}  // namespace testado
