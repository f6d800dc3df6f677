// The pieces of the statements that Database.DBStorage writes: bracketed names, value
// literals by the field's ADO type, each exactly as the ANSI code page holds it.
#pragma once

#include <oaidl.h>

#include <string>
#include <string_view>

namespace kestrine::storage {

// "[" + name + "]" with every "]" inside doubled.
std::wstring BracketedName(std::wstring_view name);
// A table name part by part: split at full stops outside brackets; a part that already
// is a well-formed bracketed name stays, every other part is bracketed.
std::wstring BracketedTableName(std::wstring_view table);

// True for ADO types whose values are written as quoted string literals (text, dates,
// binary, GUIDs, unknown types); false for the numeric and boolean types.
bool IsQuotedFieldType(LONG adoType);

// A number (optional sign, digits with at most one decimal point, optional exponent)
// or one of the words True and False in any letter case.
bool IsBareLiteralText(std::wstring_view text);

// The literal of a value for a field: quoted, or bare. An empty or Null value is the
// word null. False when a bare literal is needed and the text is not one; throws
// AnsiConversionError for a text that the code page cannot hold exactly or that holds a
// NUL (a value that became "?" would select or overwrite another row).
bool FieldLiteral(const VARIANT& value, bool quoted, std::wstring& literal);

}  // namespace kestrine::storage
