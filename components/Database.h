// Database: hands scripts ADO connections, commands and recordsets that are already
// connected, by connection string or alias, plus code dictionaries and the storage of
// one record (DBStorage). The settings live as long as the object; every ADO object
// made belongs to the caller.
#pragma once

#include "Kestrine.h"
#include "KestrineObject.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <win/CriticalSection.h>

#include <string>
#include <string_view>

namespace kestrine {

class Database final : public KestrineObject<Database, IDatabase> {
public:
    static const CLSID& ClassId() { return CLSID_Database; }

    // IDatabase
    STDMETHODIMP get_DataSource(BSTR* dataSource) override;
    STDMETHODIMP put_DataSource(BSTR dataSource) override;
    STDMETHODIMP get_Alias(IDictionary** alias) override;
    STDMETHODIMP get_ConnectTimeout(LONG* seconds) override;
    STDMETHODIMP put_ConnectTimeout(LONG seconds) override;
    STDMETHODIMP get_CommandTimeout(LONG* seconds) override;
    STDMETHODIMP put_CommandTimeout(LONG seconds) override;
    STDMETHODIMP NewConnection(BSTR dataSource, IDispatch** connection) override;
    STDMETHODIMP NewCommand(VARIANT connection, IDispatch** command) override;
    STDMETHODIMP NewRecordset(VARIANT connection, IDispatch** recordset) override;
    STDMETHODIMP GetCodeDictionary(BSTR sql, VARIANT codeField, VARIANT descFields, VARIANT connection,
                                   IDictionary** dictionary) override;
    STDMETHODIMP DBStorage(VARIANT fieldValues, BSTR tableName, BSTR whereFields, VARIANT_BOOL whereIsIdentity,
                           VARIANT fieldTranslations, VARIANT connection, IDispatch** recordset) override;

    // A connection for a `Connection` argument (missing or Empty: a new one from the
    // data source; an ADO Connection object: that object; anything else: a new one
    // from its text). `byReference` tells how a command or recordset binds to it: by
    // reference to an object, by value to a connection made from text. Failures are
    // reported as the factories report them.
    HRESULT ConnectionFor(const VARIANT& argument, com::ComPtr<IDispatch>& connection, bool& byReference);
    // A new Command or client-side Recordset bound to `connection`.
    HRESULT CommandOn(IDispatch* connection, bool byReference, com::ComPtr<IDispatch>& command);
    HRESULT RecordsetOn(IDispatch* connection, bool byReference, com::ComPtr<IDispatch>& recordset);

    HRESULT ReportError(const wchar_t* text, HRESULT hr) const { return Error(text, hr); }

protected:
    HRESULT FinalConstruct() override;
    void FinalRelease() override;

private:
    HRESULT GetTimeout(const LONG& field, LONG* seconds);
    HRESULT PutTimeout(LONG& field, LONG seconds, LONG fallback);
    std::wstring ResolveDataSource(std::wstring_view text);
    HRESULT OpenConnection(std::wstring_view dataSource, com::ComPtr<IDispatch>& connection);
    // A new Command (or Recordset) bound to the connection for a `Connection` argument.
    HRESULT Bound(bool command, const VARIANT& argument, com::ComPtr<IDispatch>& object);
    HRESULT ReadCodes(IDispatch* recordset, const VARIANT& codeField, const VARIANT& descFields,
                      IDictionary* dictionary);

    win::CriticalSection section_;  // guards the four settings
    com::Bstr dataSource_;
    LONG connectTimeout_ = 15;
    LONG commandTimeout_ = 30;
    com::ComPtr<IDictionary> alias_;
};

}  // namespace kestrine
