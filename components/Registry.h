// Registry: one open registry key at a time for a script, on this computer or another,
// with string and 32-bit values, subkey and value listings and registry scripts.
#pragma once

#include "Kestrine.h"
#include "KestrineObject.h"

#include <win/Handle.h>

#include <string>
#include <string_view>

namespace kestrine {

// Whether the registry to work on is another computer's: any difference from the local
// computer's name, letter case included (the own name in other letters still goes
// through the remote registry connection).
bool IsRemoteComputer(std::wstring_view computerName, std::wstring_view localName);

class Registry final : public KestrineObject<Registry, IRegistry> {
public:
    static const CLSID& ClassId() { return CLSID_Registry; }

    Registry();

    // IRegistry
    STDMETHODIMP Open(VARIANT hive, BSTR keyName, RegistrySAM accessMask) override;
    STDMETHODIMP Create(VARIANT hive, BSTR keyName) override;
    STDMETHODIMP Close() override;
    STDMETHODIMP DeleteSubKey(BSTR keyName, BOOL* result) override;
    STDMETHODIMP DeleteValue(BSTR valueName, BOOL* result) override;
    STDMETHODIMP get_Value(BSTR valueName, VARIANT* value) override;
    STDMETHODIMP put_Value(BSTR valueName, VARIANT value) override;
    STDMETHODIMP get_Keys(IList** keys) override;
    STDMETHODIMP get_Values(IDictionary** values) override;
    STDMETHODIMP get_ComputerName(BSTR* name) override;
    STDMETHODIMP put_ComputerName(BSTR name) override;
    STDMETHODIMP RegisterScript(BSTR script, VARIANT replacements, BOOL doRegister) override;

private:
    // The key a relative Open or Create starts from: a predefined root, or the
    // current key taken out of the object (closed when the call ends).
    struct Root {
        HKEY handle = nullptr;
        win::UniqueKey owned;
    };
    enum class NoCurrentKey { UseLocalMachine, Fail };

    HRESULT OpenKey(const VARIANT& hive, BSTR keyName, RegistrySAM accessMask);
    HRESULT CreateKey(const VARIANT& hive, BSTR keyName);
    HRESULT DeleteTree(BSTR keyName);
    HRESULT ReadValue(BSTR valueName, VARIANT* value);
    HRESULT WriteValue(BSTR valueName, const VARIANT& value);
    HRESULT ListKeys(IList** keys);
    HRESULT ListValues(IDictionary** values);
    HRESULT RunScript(BSTR script, const VARIANT& replacements, BOOL doRegister);

    // A key or value name that the ANSI code page holds exactly, as the caller gave it: a
    // NUL or a character the code page lacks is refused (E_INVALIDARG with error info)
    // before any registry call.
    HRESULT NameOf(BSTR given, std::wstring& name) const;
    HRESULT ResolveHive(const VARIANT& hive, NoCurrentKey fallback, Root& root);
    HRESULT ConnectIfRemote(Root& root);
    HRESULT NoKeyOpen() const;

    win::UniqueKey key_;
    std::wstring computerName_;
    std::wstring localName_;
};

}  // namespace kestrine
