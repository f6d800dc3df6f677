// Database.DBStorage: stores one record as an UPDATE of the row that the where fields
// identify, or an INSERT when there is none, and answers the stored row as a
// disconnected recordset. Every statement of one call runs on one connection, so an
// identity read back after an insert is the one that insert produced.
#include "Ado.h"
#include "Arguments.h"
#include "ByteText.h"
#include "Database.h"
#include "DictionaryAccess.h"
#include "FormatRules.h"
#include "StorageSql.h"

#include <com/LateBound.h>
#include <com/Variant.h>

#include <string>
#include <vector>

namespace kestrine {
namespace {

// Puts the separator between parts only: "a" and "b" with ", " give "a, b". An empty list gives an
// empty text, so callers that build SQL have to rule that out first.
std::wstring Joined(const std::vector<std::wstring>& parts, const wchar_t* separator) {
    std::wstring text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += separator;
        text += parts[i];
    }
    return text;
}

// One field of an open recordset: its name and ADO type.
struct FieldInfo {
    std::wstring name;
    LONG type = 0;
};

// Copies names and types out, so the callers hold no ADO field object when they close the
// recordset. A field is added only when both of its properties could be read.
HRESULT FieldsOf(IDispatch* recordset, std::vector<FieldInfo>& found) {
    found.clear();
    return ado::ForEachField(recordset, [&](IDispatch* field) {
        FieldInfo info;
        com::Variant name;
        HRESULT hr = com::GetProperty(field, L"Name", &name);
        if (SUCCEEDED(hr)) hr = com::GetLong(field, L"Type", &info.type);
        if (SUCCEEDED(hr)) {
            info.name = ValueText(name);
            found.push_back(std::move(info));
        }
        return hr;
    });
}

// Carries out one DBStorage call. CheckArguments has to succeed first, since it fills the
// dictionaries, the where keys and the table name that Store reads. Store then opens and closes
// one recordset in turn for each query. The items of where_ change their meaning on the way:
// ProbeWhereTypes overwrites them with 1 or 0, which tells WhereClause whether a value needs
// quotes. An object serves one call, because inserted_ is not reset.
class RecordStorage {
public:
    RecordStorage(Database& database, bool whereIsIdentity) : database_(database), identity_(whereIsIdentity) {}

    HRESULT CheckArguments(const VARIANT& fieldValues, BSTR tableName, BSTR whereFields,
                           const VARIANT& fieldTranslations);
    HRESULT Store(const VARIANT& connection, IDispatch** result);

private:
    HRESULT FromTextForm(std::wstring_view text, const wchar_t* parameter, com::ComPtr<IDictionary>& into) const;
    std::wstring Translated(const std::wstring& key) const;
    std::wstring KeyOfColumn(const std::wstring& column) const;
    HRESULT OpenQuery(const std::wstring& sql);
    // ADO refuses to open a recordset that is already open, so each query has to be closed with
    // this before the next OpenQuery.
    HRESULT Close() { return com::CallMethod(recordset_.Get(), L"Close", nullptr); }
    HRESULT ProbeWhereTypes();
    HRESULT WhereClause(std::wstring& clause) const;
    HRESULT Literal(const std::wstring& key, const std::wstring& column, bool quoted, std::wstring& literal) const;
    HRESULT ChooseStatement(const std::wstring& where, std::wstring& statement);
    HRESULT Execute(const std::wstring& statement);
    HRESULT ReadIdentity();

    Database& database_;
    const bool identity_;
    std::wstring table_;
    com::ComPtr<IDictionary> values_;
    com::ComPtr<IDictionary> where_;
    // The keys of where_, read once; their order is the order of the conditions in the where
    // clause.
    std::vector<std::wstring> whereKeys_;
    com::ComPtr<IDictionary> translations_;
    // The pairs of translations_, key first and column second, kept for the reverse search in
    // KeyOfColumn.
    std::vector<std::pair<std::wstring, com::Variant>> translationEntries_;
    com::ComPtr<IDispatch> connection_;
    // Belongs to connection_: ConnectionFor sets both, and both go together to RecordsetOn and
    // CommandOn.
    bool byReference_ = false;
    com::ComPtr<IDispatch> recordset_;
    // The connection as the recordset reports it after binding; OpenQuery passes it to each Open.
    com::Variant activeConnection_;
    // Set when ChooseStatement picks an INSERT; Store reads it only after that statement has
    // succeeded.
    bool inserted_ = false;
};

// Runs before a connection is made, so a bad argument costs no database access. The order of the
// checks decides which message the caller gets when several arguments are wrong.
HRESULT RecordStorage::CheckArguments(const VARIANT& fieldValuesArgument, BSTR tableName, BSTR whereFields,
                                      const VARIANT& fieldTranslationsArgument) {
    const VARIANT& fieldValues = Dereferenced(fieldValuesArgument);
    if (fieldValues.vt == VT_EMPTY || fieldValues.vt == VT_NULL || IsMissing(fieldValues))
        return database_.ReportError(L"FieldValues parameter is required!", E_INVALIDARG);
    if (SysStringLen(tableName) == 0)
        return database_.ReportError(L"TableName parameter is required!", E_INVALIDARG);
    if (SysStringLen(whereFields) == 0)
        return database_.ReportError(L"WhereFields parameter is required!", E_INVALIDARG);

    HRESULT hr = S_OK;
    if (IsObject(fieldValues)) {
        values_ = DictionaryIn(fieldValues);
        if (!values_)
            return database_.ReportError(L"FieldValues must be a Dictionary object or string of name=value pairs!",
                                         E_INVALIDARG);
    } else {
        hr = FromTextForm(ValueText(fieldValues), L"FieldValues", values_);
        if (FAILED(hr)) return hr;
    }
    LONG count = 0;
    hr = values_->get_Count(&count);
    if (FAILED(hr)) return hr;
    if (count == 0)
        return database_.ReportError(L"At least one field must be specified for the FieldValues parameter!",
                                     E_INVALIDARG);

    hr = FromTextForm(com::View(whereFields), L"WhereFields", where_);
    if (SUCCEEDED(hr)) hr = KeysOf(where_.Get(), whereKeys_);
    if (FAILED(hr)) return hr;
    if (whereKeys_.empty())
        return database_.ReportError(L"At least one field must be specified for the WhereFields parameter!",
                                     E_INVALIDARG);
    // An insert yields one identity value, and ReadIdentity stores it under the first where key,
    // so a second key would have no value to match.
    if (identity_ && whereKeys_.size() > 1)
        return database_.ReportError(L"Only one field can be specified when using the identity option!",
                                     E_INVALIDARG);
    // WhereClause takes its values from values_ under these keys. WhereFields naming ID therefore
    // needs an ID key in FieldValues.
    for (const std::wstring& key : whereKeys_) {
        if (!Exists(values_.Get(), key))
            return database_.ReportError(
                L"All WhereFields must be present as keys in FieldValues, even if there are no corresponding values!",
                E_INVALIDARG);
    }

    const VARIANT& fieldTranslations = Dereferenced(fieldTranslationsArgument);
    // Tests for an actual object, not for the object type: Nothing is not refused as a wrong
    // object but goes on to the text branch.
    if (ObjectIn(fieldTranslations)) {
        translations_ = DictionaryIn(fieldTranslations);
        if (!translations_)
            return database_.ReportError(
                L"FieldTranslations must be a Dictionary object or string of name=value pairs!", E_INVALIDARG);
    } else {
        hr = FromTextForm(IsMissing(fieldTranslations) ? std::wstring() : ValueText(fieldTranslations),
                          L"FieldTranslations", translations_);
    }
    if (SUCCEEDED(hr)) hr = EntriesOf(translations_.Get(), translationEntries_);
    // ExactAnsiText throws AnsiConversionError for a name the code page cannot take; DBStorage
    // turns that into its message about table and field names.
    table_ = storage::BracketedTableName(ExactAnsiText(com::View(tableName)));
    return hr;
}

// The text form's parser lets characters outside the code page become "?", which here
// would name other fields or select other rows: such a text is refused whole.
HRESULT RecordStorage::FromTextForm(std::wstring_view text, const wchar_t* parameter,
                                    com::ComPtr<IDictionary>& into) const {
    // The conversion serves only as a test here; the parser below still gets the original text.
    if (!ToAnsiExact(text))
        return database_.ReportError(
            (std::wstring(L"The ") + parameter + L" text cannot be converted to the system code page!").c_str(),
            AnsiConversionError::kResult);
    return DictionaryFromText(text, into);
}

// Maps a key of the caller to its column. With a translation of Id to CustomerID, Id gives
// CustomerID, and a key without a translation is taken as the column name itself.
std::wstring RecordStorage::Translated(const std::wstring& key) const {
    com::Variant column;
    if (Exists(translations_.Get(), key) && SUCCEEDED(ItemOf(translations_.Get(), key, column)))
        return ValueText(column);
    return key;
}

// The reverse of Translated: with Id translated to CustomerID, the column customerid gives Id.
// Case is ignored because the database reports a column in its own spelling. The first matching
// entry wins, and a column without one is its own key.
std::wstring RecordStorage::KeyOfColumn(const std::wstring& column) const {
    for (const auto& [key, item] : translationEntries_) {
        if (CompareStringOrdinal(ValueText(item).c_str(), -1, column.c_str(), -1, TRUE) == CSTR_EQUAL) return key;
    }
    return column;
}

HRESULT RecordStorage::OpenQuery(const std::wstring& sql) {
    // -1 is ADO's "unspecified" for cursor type, lock type and options alike, so the settings made
    // by RecordsetOn stay in force.
    const com::Variant unspecified = com::Variant::FromLong(-1);
    return com::CallMethod(recordset_.Get(), L"Open", nullptr, com::Variant::FromString(sql), activeConnection_,
                           unspecified, unspecified, unspecified);
}

// Finds out which where columns need quoted values. This has to come before WhereClause, which
// cannot write a literal without knowing the type of its column.
HRESULT RecordStorage::ProbeWhereTypes() {
    std::vector<std::wstring> columns;
    for (const std::wstring& key : whereKeys_)
        columns.push_back(storage::BracketedName(ExactAnsiText(Translated(key))));
    // The condition is never true, so the query returns the columns with their types but no rows.
    HRESULT hr = OpenQuery(L"SELECT " + Joined(columns, L", ") + L" FROM " + table_ + L" WHERE 1 = 0");
    std::vector<FieldInfo> fields;
    if (SUCCEEDED(hr)) hr = FieldsOf(recordset_.Get(), fields);
    for (const FieldInfo& field : fields) {
        // The flag must land under the caller's key, not the column name, because WhereClause
        // looks it up by key. If CustomerID is a numeric column translated from Id, the item Id
        // becomes 0.
        if (SUCCEEDED(hr))
            hr = PutItem(where_.Get(), KeyOfColumn(field.name),
                         com::Variant::FromLong(storage::IsQuotedFieldType(field.type) ? 1 : 0));
    }
    if (SUCCEEDED(hr)) hr = Close();
    return hr;
}

// Writes the value stored under key as SQL text; column is used only in the messages. The result
// is false from FieldLiteral when a field that takes no quotes has a value that is not a number.
HRESULT RecordStorage::Literal(const std::wstring& key, const std::wstring& column, bool quoted,
                               std::wstring& literal) const {
    com::Variant value;
    const HRESULT hr = ItemOf(values_.Get(), key, value);
    if (FAILED(hr)) return hr;
    bool written = false;
    // The exception is caught here so that the message can name the field. Left to DBStorage, it
    // would be reported as a bad table or field name.
    try {
        written = storage::FieldLiteral(value, quoted, literal);
    } catch (const AnsiConversionError& e) {
        // A value that became "?" would select or overwrite another row (two names that
        // differ only in a letter outside the code page would be one): refused before any
        // statement runs.
        if (e.nul)
            return database_.ReportError((L"The value for the field " + column + L" holds a NUL character!").c_str(),
                                         E_INVALIDARG);
        return database_.ReportError(
            (L"The value for the field " + column + L" cannot be converted to the system code page!").c_str(),
            AnsiConversionError::kResult);
    }
    if (!written)
        return database_.ReportError((L"The value for the numeric field " + column + L" must be a number!").c_str(),
                                     E_INVALIDARG);
    return S_OK;
}

// Needs the flags from ProbeWhereTypes. Store calls it a second time after an identity insert,
// when values_ holds the new key.
HRESULT RecordStorage::WhereClause(std::wstring& clause) const {
    std::vector<std::wstring> conditions;
    for (const std::wstring& key : whereKeys_) {
        com::Variant kind;
        HRESULT hr = ItemOf(where_.Get(), key, kind);
        // Makes lVal valid whatever numeric type the dictionary returned. An item that cannot be
        // read as a number ends the call here instead of leaving the quoting to chance.
        if (SUCCEEDED(hr)) hr = VariantChangeType(&kind, &kind, 0, VT_I4);
        const std::wstring column = ExactAnsiText(Translated(key));
        std::wstring literal;
        if (SUCCEEDED(hr)) hr = Literal(key, column, kind.lVal != 0, literal);
        if (FAILED(hr)) return hr;
        conditions.push_back(storage::BracketedName(column) + L" = " + literal);
    }
    // The text starts with a space so that it can follow the table name directly. CheckArguments
    // refuses an empty key list, so there is at least one condition and no statement built with
    // this clause covers the whole table.
    clause = L" WHERE " + Joined(conditions, L" AND ");
    return S_OK;
}

// One query answers two questions: EOF tells whether the row exists, and the field list gives the
// table's columns and types, which ADO supplies even without rows.
HRESULT RecordStorage::ChooseStatement(const std::wstring& where, std::wstring& statement) {
    HRESULT hr = OpenQuery(L"SELECT * FROM " + table_ + where);
    bool atEnd = false;
    std::vector<FieldInfo> fields;
    if (SUCCEEDED(hr)) hr = com::GetBool(recordset_.Get(), L"EOF", &atEnd);
    if (SUCCEEDED(hr)) hr = FieldsOf(recordset_.Get(), fields);
    if (FAILED(hr)) return hr;

    std::vector<std::wstring> columns;
    std::vector<std::wstring> literals;
    for (const FieldInfo& field : fields) {
        const std::wstring key = KeyOfColumn(field.name);
        // The loop goes over the table's columns, so a key in FieldValues that names no column is
        // left out of the statement.
        if (!Exists(values_.Get(), key)) continue;
        // An identity column takes no value of ours, neither on insert nor on update.
        if (identity_ && Exists(where_.Get(), key)) continue;
        // Without the identity option the where columns stay in the list: an INSERT needs them so
        // that the final query finds the row, and an UPDATE sets them to the values they were
        // matched by.
        const std::wstring column = ExactAnsiText(field.name);
        std::wstring literal;
        hr = Literal(key, column, storage::IsQuotedFieldType(field.type), literal);
        if (FAILED(hr)) return hr;
        columns.push_back(storage::BracketedName(column));
        literals.push_back(std::move(literal));
    }
    // The same recordset is opened again later, by ReadIdentity or by the last query in Store.
    hr = Close();
    if (FAILED(hr)) return hr;

    statement.clear();
    if (!atEnd) {
        // Nothing to set but the identity (or keys that name no column) is a failure:
        // the caller's values would be dropped without a word.
        if (columns.empty()) return database_.ReportError(L"No fields to update!", E_FAIL);
        std::vector<std::wstring> assignments;
        // Both lists grew in the same step, so index i pairs a column with its own literal.
        for (size_t i = 0; i < columns.size(); ++i) assignments.push_back(columns[i] + L" = " + literals[i]);
        // The clause is the one just queried. If it matches several rows, the UPDATE changes each
        // of them.
        statement = L"UPDATE " + table_ + L" SET " + Joined(assignments, L", ") + where;
        return S_OK;
    }
    if (columns.empty()) return database_.ReportError(L"No fields to insert!", E_FAIL);
    statement = L"INSERT INTO " + table_ + L" (" + Joined(columns, L", ") + L") VALUES(" + Joined(literals, L", ") + L")";
    inserted_ = true;
    return S_OK;
}

// Uses a new command on the connection that the queries use; ReadIdentity depends on that.
HRESULT RecordStorage::Execute(const std::wstring& statement) {
    com::ComPtr<IDispatch> command;
    HRESULT hr = database_.CommandOn(connection_.Get(), byReference_, command);
    if (SUCCEEDED(hr)) hr = com::PutProperty(command.Get(), L"CommandText", com::Variant::FromString(statement));
    if (SUCCEEDED(hr)) hr = com::PutProperty(command.Get(), L"CommandType", com::Variant::FromLong(ado::adCmdText));
    if (SUCCEEDED(hr)) {
        com::Variant affected;
        VARIANT affectedReference;
        // ADO returns the number of affected records through its first argument, so a reference to
        // a VARIANT is passed. The count is not used, but the arguments go by position and the
        // options come third.
        affectedReference.vt = VT_BYREF | VT_VARIANT;
        affectedReference.pvarVal = &affected;
        hr = com::CallMethod(command.Get(), L"Execute", nullptr, affectedReference, com::MissingArgument(),
                             com::Variant::FromLong(ado::adExecuteNoRecords));
    }
    return hr;
}

// @@identity holds the last identity value produced on the same connection, so this has to follow
// the INSERT directly, before another statement can insert a row.
HRESULT RecordStorage::ReadIdentity() {
    HRESULT hr = OpenQuery(L"select @@identity");
    com::ComPtr<IDispatch> fields;
    com::ComPtr<IDispatch> field;
    com::Variant identity;
    if (SUCCEEDED(hr)) hr = com::GetObjectProperty(recordset_.Get(), L"Fields", fields);
    // The query returns a single column without a name, so the field is taken by its position.
    if (SUCCEEDED(hr)) hr = ado::FieldAt(fields.Get(), 0, field);
    if (SUCCEEDED(hr)) hr = com::GetProperty(field.Get(), L"Value", &identity);
    // Stored under the where key, so that the next WhereClause selects the new row.
    if (SUCCEEDED(hr)) hr = PutItem(values_.Get(), whereKeys_.front(), identity);
    if (SUCCEEDED(hr)) hr = Close();
    return hr;
}

// Each step runs only if the ones before it succeeded, and hr keeps the first failure. The result
// is written at the very end, so after a failure the caller keeps the null that DBStorage set.
HRESULT RecordStorage::Store(const VARIANT& connection, IDispatch** result) {
    HRESULT hr = database_.ConnectionFor(connection, connection_, byReference_);
    if (SUCCEEDED(hr)) hr = database_.RecordsetOn(connection_.Get(), byReference_, recordset_);
    if (SUCCEEDED(hr)) hr = com::GetProperty(recordset_.Get(), L"ActiveConnection", &activeConnection_);
    if (SUCCEEDED(hr)) hr = ProbeWhereTypes();
    std::wstring where;
    std::wstring statement;
    if (SUCCEEDED(hr)) hr = WhereClause(where);
    if (SUCCEEDED(hr)) hr = ChooseStatement(where, statement);
    if (SUCCEEDED(hr)) hr = Execute(statement);
    // The first clause was built from the caller's key, which matched no row. If the caller gave 0
    // and the insert produced 57, the clause is built again to ask for 57. After an update it
    // still fits and is kept.
    if (SUCCEEDED(hr) && identity_ && inserted_) {
        hr = ReadIdentity();
        if (SUCCEEDED(hr)) hr = WhereClause(where);
    }
    // This query is left open, because its recordset is the answer.
    if (SUCCEEDED(hr)) hr = OpenQuery(L"SELECT * FROM " + table_ + where);
    LONG location = 0;
    if (SUCCEEDED(hr)) hr = com::GetLong(recordset_.Get(), L"CursorLocation", &location);
    // Only a client-side cursor keeps its rows apart from the connection, so the location is read
    // back and a recordset with another cursor stays connected.
    if (SUCCEEDED(hr) && location == ado::adUseClient)
        hr = com::PutRefProperty(recordset_.Get(), L"ActiveConnection", nullptr);
    if (FAILED(hr)) return hr;
    return recordset_.CopyTo(result);
}

}  // namespace

STDMETHODIMP Database::DBStorage(VARIANT fieldValues, BSTR tableName, BSTR whereFields, VARIANT_BOOL whereIsIdentity,
                                 VARIANT fieldTranslations, VARIANT connection, IDispatch** recordset) {
    if (!recordset) return E_POINTER;
    *recordset = nullptr;
    return Trapped([&]() -> HRESULT {
        // Only VARIANT_TRUE, which is -1, turns the identity option on; another nonzero value
        // counts as off.
        RecordStorage storage(*this, whereIsIdentity == VARIANT_TRUE);
        // Both steps can meet a name that does not fit the code page: CheckArguments converts the
        // table name, and Store converts the column names before it executes the UPDATE or INSERT.
        try {
            const HRESULT hr = storage.CheckArguments(fieldValues, tableName, whereFields, fieldTranslations);
            return FAILED(hr) ? hr : storage.Store(connection, recordset);
        } catch (const AnsiConversionError& e) {
            // A table or column name that the code page cannot take exactly: no statement
            // runs with an empty or substituted name in its place.
            if (e.nul) return Error(L"A table or field name holds a NUL character!", E_INVALIDARG);
            return Error(L"A table or field name cannot be converted to the system code page!",
                         AnsiConversionError::kResult);
        }
    });
}

}  // namespace kestrine
