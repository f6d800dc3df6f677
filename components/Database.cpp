/*
 * Builds late-bound ADO connections, commands and recordsets from the object's data source,
 * time-outs and alias map, and reads a query result into a Dictionary of codes and descriptions.
 * NewCommand, NewRecordset and GetCodeDictionary go through Bound, which turns the connection
 * argument into a connection and then binds a new object to it, while NewConnection calls
 * OpenConnection directly. The byReference flag travels from ConnectionFor to the binding step,
 * where it decides how the connection is assigned and which error the caller sees. The methods
 * that make objects null their out parameter first and fill it only on success. section_ is held
 * just while settings are copied, not during ADO calls.
 */
#include "Database.h"

#include "Ado.h"
#include "Arguments.h"
#include "DictionaryAccess.h"
#include "FormatRules.h"
#include "List.h"

#include <com/LateBound.h>
#include <com/Object.h>
#include <com/Variant.h>
#include <win/Text.h>

#include <vector>

namespace kestrine {
namespace {

// These repeat the initial values of connectTimeout_ and commandTimeout_ in the class, so that a
// reset gives the state of a new object; change both places together.
constexpr LONG kDefaultConnectTimeout = 15;
constexpr LONG kDefaultCommandTimeout = 30;
// Used for a connection given as text, whether the text cannot be read, the open fails or the
// binding is refused; ADO's own result code is replaced by E_INVALIDARG on these paths.
constexpr wchar_t kConnectionArgumentText[] = L"Connection parameter can be an ADODB.Connection object or a string.";

// A failure that the caller must see without any text of ours, nor a stale one.
HRESULT WithoutErrorInfo(HRESULT hr) {
    // The error object belongs to the thread, so one left by an earlier call would otherwise be
    // shown to the script as the reason for this failure.
    SetErrorInfo(0, nullptr);
    return hr;
}

HRESULT CreateByProgId(const wchar_t* progId, com::ComPtr<IDispatch>& object) {
    CLSID clsid;
    const HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr)) return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, object.PutVoid());
}

// A property-put-reference hands ADO the connection object itself; the other form is a plain
// property put with the object wrapped in a VARIANT. ADO treats the two as different calls, so the
// flag must come from ConnectionFor unchanged.
HRESULT BindConnection(IDispatch* target, IDispatch* connection, bool byReference) {
    if (byReference) return com::PutRefProperty(target, L"ActiveConnection", connection);
    return com::PutProperty(target, L"ActiveConnection", com::ObjectArgument(connection));
}

HRESULT ReturnObject(const com::ComPtr<IDispatch>& object, IDispatch** out) { return object.CopyTo(out); }

}  // namespace

// alias_ is set once here and not replaced until FinalRelease, which is why get_Alias and
// ResolveDataSource read the pointer without taking section_.
HRESULT Database::FinalConstruct() { return NewDictionary(alias_); }

void Database::FinalRelease() {
    alias_.Reset();
    KestrineObject::FinalRelease();
}

// The copy is made under the lock because put_DataSource on another thread may replace the string
// while it is being read.
STDMETHODIMP Database::get_DataSource(BSTR* dataSource) {
    if (!dataSource) return E_POINTER;
    win::Lock lock(section_);
    return dataSource_.CopyTo(dataSource);
}

// The copy is allocated before the lock is taken, so a failed allocation leaves the old value in
// place and the lock covers just the move.
STDMETHODIMP Database::put_DataSource(BSTR dataSource) {
    com::Bstr copy(com::View(dataSource));
    if (copy.IsNull()) return E_OUTOFMEMORY;
    win::Lock lock(section_);
    dataSource_ = std::move(copy);
    return S_OK;
}

// The caller gets the object's own dictionary, so an entry the script adds counts from the next
// ResolveDataSource on.
STDMETHODIMP Database::get_Alias(IDictionary** alias) {
    if (!alias) return E_POINTER;
    return alias_.CopyTo(alias);
}

// The field comes in by reference so that the member is read inside the lock; passed by value it
// would be read earlier, while the argument is evaluated.
HRESULT Database::GetTimeout(const LONG& field, LONG* seconds) {
    if (!seconds) return E_POINTER;
    win::Lock lock(section_);
    *seconds = field;
    return S_OK;
}

// A time-out of 0 or less restores the default.
HRESULT Database::PutTimeout(LONG& field, LONG seconds, LONG fallback) {
    win::Lock lock(section_);
    // In ADO a time-out of 0 means waiting without limit. That setting cannot be reached here:
    // put_CommandTimeout(0) stores 30, and put_CommandTimeout(1) stores 1.
    field = seconds > 0 ? seconds : fallback;
    return S_OK;
}

STDMETHODIMP Database::get_ConnectTimeout(LONG* seconds) { return GetTimeout(connectTimeout_, seconds); }
STDMETHODIMP Database::put_ConnectTimeout(LONG seconds) {
    return PutTimeout(connectTimeout_, seconds, kDefaultConnectTimeout);
}
STDMETHODIMP Database::get_CommandTimeout(LONG* seconds) { return GetTimeout(commandTimeout_, seconds); }
STDMETHODIMP Database::put_CommandTimeout(LONG seconds) {
    return PutTimeout(commandTimeout_, seconds, kDefaultCommandTimeout);
}

// The given text wins over the DataSource property, and the alias lookup then applies to whichever
// was taken. With DataSource "main" and an alias main, an empty text yields the string stored
// under main. If both are empty the result is empty and no alias is looked up.
std::wstring Database::ResolveDataSource(std::wstring_view text) {
    std::wstring resolved(text);
    if (resolved.empty()) {
        win::Lock lock(section_);
        resolved.assign(dataSource_.View());
    }
    // One level only: an alias that names another alias is not followed.
    if (!resolved.empty() && Exists(alias_.Get(), resolved)) {
        com::Variant target;
        // If the item cannot be read, the name itself stays and is used as the connection string.
        if (SUCCEEDED(ItemOf(alias_.Get(), resolved, target))) resolved = ValueText(target);
    }
    return resolved;
}

// Works on a local object and moves it out only after Open has succeeded, so a caller that sees a
// failure also sees a null connection.
HRESULT Database::OpenConnection(std::wstring_view dataSource, com::ComPtr<IDispatch>& connection) {
    connection.Reset();
    const std::wstring connectionString = ResolveDataSource(dataSource);
    LONG connectTimeout = 0;
    LONG commandTimeout = 0;
    {
        // Both time-outs are copied under one lock, which ends before ADO is called: an open can
        // last as long as the connect time-out and would block the property methods meanwhile.
        win::Lock lock(section_);
        connectTimeout = connectTimeout_;
        commandTimeout = commandTimeout_;
    }
    com::ComPtr<IDispatch> created;
    HRESULT hr = CreateByProgId(ado::kConnectionProgId, created);
    if (SUCCEEDED(hr))
        hr = com::PutProperty(created.Get(), L"ConnectionString", com::Variant::FromString(connectionString));
    // ADO makes ConnectionTimeout read-only once the connection is open, so it has to be set
    // before Open.
    if (SUCCEEDED(hr))
        hr = com::PutProperty(created.Get(), L"ConnectionTimeout", com::Variant::FromLong(connectTimeout));
    if (SUCCEEDED(hr))
        hr = com::PutProperty(created.Get(), L"CommandTimeout", com::Variant::FromLong(commandTimeout));
    if (SUCCEEDED(hr)) {
        const com::Variant empty = com::Variant::FromString(L"");
        // Open takes its arguments by position: connection string, user ID, password, options. The
        // option value is the same number as adConnectUnspecified, so the open is synchronous and
        // the connection is ready on return.
        hr = com::CallMethod(created.Get(), L"Open", nullptr, empty, empty, empty,
                             com::Variant::FromLong(ado::adCmdUnspecified));
    }
    if (SUCCEEDED(hr)) connection = std::move(created);
    return hr;
}

STDMETHODIMP Database::NewConnection(BSTR dataSource, IDispatch** connection) {
    if (!connection) return E_POINTER;
    *connection = nullptr;
    return Trapped([&]() -> HRESULT {
        com::ComPtr<IDispatch> opened;
        const HRESULT hr = OpenConnection(com::View(dataSource), opened);
        return FAILED(hr) ? hr : ReturnObject(opened, connection);
    });
}

HRESULT Database::ConnectionFor(const VARIANT& argument, com::ComPtr<IDispatch>& connection, bool& byReference) {
    connection.Reset();
    // Scripts often pass variables as a reference to another VARIANT; judged by the outer type, an
    // object or an Empty would land in the wrong branch below.
    const VARIANT& value = Dereferenced(argument);
    if (IsMissingOrEmpty(value)) {
        byReference = true;
        // An empty text makes ResolveDataSource fall back to the DataSource property. A failure
        // keeps the code that OpenConnection gave, unlike in the text branch.
        return OpenConnection({}, connection);
    }
    if (IsObject(value)) {
        byReference = true;
        IUnknown* object = ObjectIn(value);
        // Nothing, or an object without the ADO Connection interface, is refused. An accepted
        // object is used in the state it is in; it is not opened here.
        if (!object || FAILED(object->QueryInterface(ado::IID_Connection, connection.PutVoid())))
            return WithoutErrorInfo(E_INVALIDARG);
        return S_OK;
    }
    byReference = false;
    std::wstring text;
    // A value without a text form and a connection that does not open get the same message. An
    // empty text is not refused as such: it falls back to DataSource.
    if (!TryValueText(value, text) || FAILED(OpenConnection(text, connection)))
        return Error(kConnectionArgumentText, E_INVALIDARG);
    return S_OK;
}

HRESULT Database::CommandOn(IDispatch* connection, bool byReference, com::ComPtr<IDispatch>& command) {
    command.Reset();
    com::ComPtr<IDispatch> created;
    // A Command that ADO cannot make is ADO's failure, whatever form the connection took.
    HRESULT hr = CreateByProgId(ado::kCommandProgId, created);
    if (FAILED(hr)) return hr;
    hr = BindConnection(created.Get(), connection, byReference);
    // With a connection made from text the caller is told that the parameter was wrong; with one
    // bound by reference the result code of the binding is kept.
    if (FAILED(hr) && !byReference) return Error(kConnectionArgumentText, E_INVALIDARG);
    if (SUCCEEDED(hr)) command = std::move(created);
    return hr;
}

HRESULT Database::RecordsetOn(IDispatch* connection, bool byReference, com::ComPtr<IDispatch>& recordset) {
    recordset.Reset();
    com::ComPtr<IDispatch> created;
    HRESULT hr = CoCreateInstance(ado::CLSID_Recordset, nullptr, CLSCTX_ALL, IID_IDispatch, created.PutVoid());
    if (SUCCEEDED(hr)) {
        hr = BindConnection(created.Get(), connection, byReference);
        if (FAILED(hr) && !byReference) return Error(kConnectionArgumentText, E_INVALIDARG);
    }
    // ADO lets the cursor location, cursor type and lock type change only while the recordset is
    // closed, so they are set before it is handed out. The client-side cursor is what lets
    // GetCodeDictionary and DBStorage detach the connection and still read the rows.
    const struct {
        const wchar_t* name;
        LONG value;
    } settings[] = {{L"CursorLocation", ado::adUseClient},
                    {L"CursorType", ado::adOpenStatic},
                    {L"LockType", ado::adLockReadOnly},
                    {L"CacheSize", 25}};
    for (const auto& setting : settings) {
        // After a failure the remaining settings are skipped, and hr keeps the first failing code.
        if (SUCCEEDED(hr)) hr = com::PutProperty(created.Get(), setting.name, com::Variant::FromLong(setting.value));
    }
    if (SUCCEEDED(hr)) recordset = std::move(created);
    return hr;
}

HRESULT Database::Bound(bool command, const VARIANT& argument, com::ComPtr<IDispatch>& object) {
    com::ComPtr<IDispatch> connection;
    bool byReference = false;
    const HRESULT hr = ConnectionFor(argument, connection, byReference);
    if (FAILED(hr)) return hr;
    return command ? CommandOn(connection.Get(), byReference, object)
                                       : RecordsetOn(connection.Get(), byReference, object);
}

STDMETHODIMP Database::NewCommand(VARIANT connection, IDispatch** command) {
    if (!command) return E_POINTER;
    *command = nullptr;
    return Trapped([&]() -> HRESULT {
        com::ComPtr<IDispatch> made;
        const HRESULT hr = Bound(true, connection, made);
        return FAILED(hr) ? hr : ReturnObject(made, command);
    });
}

STDMETHODIMP Database::NewRecordset(VARIANT connection, IDispatch** recordset) {
    if (!recordset) return E_POINTER;
    *recordset = nullptr;
    return Trapped([&]() -> HRESULT {
        com::ComPtr<IDispatch> made;
        const HRESULT hr = Bound(false, connection, made);
        return FAILED(hr) ? hr : ReturnObject(made, recordset);
    });
}

STDMETHODIMP Database::GetCodeDictionary(BSTR sql, VARIANT codeField, VARIANT descFields, VARIANT connection,
                                         IDictionary** dictionary) {
    if (!dictionary) return E_POINTER;
    *dictionary = nullptr;
    return Trapped([&]() -> HRESULT {
        com::ComPtr<IDictionary> codes;
        HRESULT hr = NewDictionary(codes);
        com::ComPtr<IDispatch> recordset;
        if (SUCCEEDED(hr)) hr = Bound(false, connection, recordset);
        com::Variant active;
        if (SUCCEEDED(hr)) hr = com::GetProperty(recordset.Get(), L"ActiveConnection", &active);
        // The arguments go by position: source, connection, cursor type, lock type, options. The
        // cursor type given here takes the place of the one RecordsetOn set.
        if (SUCCEEDED(hr))
            hr = com::CallMethod(recordset.Get(), L"Open", nullptr, com::Variant::FromString(com::View(sql)), active,
                                 com::Variant::FromLong(ado::adOpenForwardOnly),
                                 com::Variant::FromLong(ado::adLockReadOnly), com::Variant::FromLong(ado::adCmdText));
        // Detaching is possible because the client cursor already holds the rows; ReadCodes then
        // walks them without the connection.
        if (SUCCEEDED(hr)) hr = com::PutRefProperty(recordset.Get(), L"ActiveConnection", nullptr);
        bool atEnd = false;
        if (SUCCEEDED(hr)) hr = com::GetBool(recordset.Get(), L"EOF", &atEnd);
        // A result without rows gives an empty Dictionary, and codeField and descFields then go
        // unchecked even if they name no field.
        if (SUCCEEDED(hr) && !atEnd) hr = ReadCodes(recordset.Get(), codeField, descFields, codes.Get());
        if (FAILED(hr)) return hr;
        return codes.CopyTo(dictionary);
    });
}

HRESULT Database::ReadCodes(IDispatch* recordset, const VARIANT& codeField, const VARIANT& descFields,
                            IDictionary* dictionary) {
    std::wstring descText;
    if (!TryValueText(descFields, descText)) return Error(L"DescFields parameter must be a string.", E_INVALIDARG);
    com::ComPtr<List> names;
    HRESULT hr = com::CreateObject(names);
    if (SUCCEEDED(hr)) hr = names->put_AsString(com::Bstr(descText).Get());
    LONG nameCount = 0;
    if (SUCCEEDED(hr)) hr = names->get_Count(&nameCount);
    com::ComPtr<IDispatch> fields;
    if (SUCCEEDED(hr)) hr = com::GetObjectProperty(recordset, L"Fields", fields);
    if (FAILED(hr)) return hr;

    com::Variant codeAnswer;
    com::ComPtr<IDispatch> code;
    // codeField is passed to ADO as the index of Fields.Item, so both a field name and a
    // zero-based number work.
    if (SUCCEEDED(com::GetProperty(fields.Get(), L"Item", &codeAnswer, codeField))) code = com::DispatchIn(codeAnswer);
    if (!code) return Error(L"Could not find CodeField in result set.", DISP_E_BADINDEX);

    // The description plan: literals ("#" and its text) and field objects, in order;
    // a name that no field answers is dropped.
    struct PlanEntry {
        std::wstring literal;
        com::ComPtr<IDispatch> field;
    };
    // Each field object is fetched once, because in ADO its Value follows the recordset's current
    // row; the same plan serves every record below.
    std::vector<PlanEntry> plan;
    for (LONG i = 1; i <= nameCount; ++i) {
        com::Variant item;
        hr = names->get_Item(i, &item);
        if (FAILED(hr)) return hr;
        // The items City, "#/" and Country turn a row of Paris and France into "Paris/France". A
        // null field marks the entry as a literal for the loop below.
        if (item.vt == VT_BSTR && SysStringLen(item.bstrVal) > 0 && item.bstrVal[0] == L'#') {
            plan.push_back({std::wstring(com::View(item.bstrVal).substr(1)), nullptr});
            continue;
        }
        com::Variant found;
        if (SUCCEEDED(com::GetProperty(fields.Get(), L"Item", &found, item))) {
            // Only a field that is really there is added, since an entry with a null field would
            // be taken for a literal.
            if (com::ComPtr<IDispatch> field = com::DispatchIn(found)) plan.push_back({{}, std::move(field)});
        }
    }

    for (;;) {
        bool atEnd = true;
        if (FAILED(com::GetBool(recordset, L"EOF", &atEnd)) || atEnd) break;
        std::wstring description;
        for (const PlanEntry& entry : plan) {
            if (!entry.field) {
                description += entry.literal;
                continue;
            }
            com::Variant value;
            // A field whose value cannot be read adds nothing, and the other parts of the
            // description are kept.
            if (SUCCEEDED(com::GetProperty(entry.field.Get(), L"Value", &value))) description += ValueText(value);
        }
        description = AnsiText(description);
        com::Variant codeValue;
        std::wstring codeText;
        hr = com::GetProperty(code.Get(), L"Value", &codeValue);
        if (FAILED(hr)) return hr;
        // A record whose code has no text is skipped; for a code seen before, the first
        // record's description stays. Any other refusal of the Dictionary is a failure.
        if (TryValueText(codeValue, codeText) && !Exists(dictionary, codeText)) {
            hr = dictionary->Add(com::Bstr(codeText).Get(), com::Variant::FromString(description));
            if (FAILED(hr)) return hr;
        }
        if (FAILED(com::CallMethod(recordset, L"MoveNext", nullptr))) break;
    }
    // The result of Close is ignored because the dictionary is complete by now.
    com::CallMethod(recordset, L"Close", nullptr);
    return S_OK;
}

}  // namespace kestrine
