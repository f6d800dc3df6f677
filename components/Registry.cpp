/*
 * Gives a script registry access through one key held in the object. Open and Create find the
 * root, connect to another computer if one is named, and store the resulting key; the value,
 * listing and deletion methods then work on that key and report an error when there is none. Names
 * pass through NameOf before they reach the registry. A changed computer name matters only to the
 * next Open or Create, not to the key already open. RegisterScript stands apart: it uses neither
 * the key nor the computer name.
 */
#include "Registry.h"

#include "ByteText.h"
#include "CollectionByProgId.h"
#include "Registrar.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/ReportError.h>
#include <com/Variant.h>

#include <cstring>
#include <cwchar>

namespace kestrine {
namespace {

// Data is read in 2048 units: characters of a text, bytes of any other type.
constexpr DWORD kDataBufferSize = 2048;
// A key name has at most 255 characters, so it fits with its terminator.
constexpr DWORD kNameBufferSize = 260;

// REG_MULTI_SZ does not count as text: its size is judged in bytes and the script gets Empty for
// it.
bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// Whether data that the wide buffer took fits the buffer as the script sees it: a text
// of up to 2048 characters, any other data of up to 2048 bytes.
bool FitsBuffer(DWORD type, DWORD size) { return IsText(type) || size <= kDataBufferSize; }

// Registry data as a script sees it: texts (environment variables expanded in
// REG_EXPAND_SZ), 32-bit numbers, and Empty for any other type. A text stored without
// its terminator ends at the end of the data. Texts are read as the registry holds
// them (UTF-16): a character that the ANSI code page lacks reaches the script as itself,
// never as a look-alike.
com::Variant DataToVariant(DWORD type, const wchar_t* data, DWORD size) {
    // Stays Empty unless a branch below fills it, as for binary data or a REG_DWORD of fewer than
    // 4 bytes.
    com::Variant value;
    if (IsText(type)) {
        // The size is in bytes: 10 bytes are at most 5 characters. The search for the terminator
        // stops there, so unterminated data is not read past its end.
        std::wstring raw(data, wcsnlen(data, size / sizeof(wchar_t)));
        if (type == REG_EXPAND_SZ) {
            wchar_t expanded[kDataBufferSize];
            const DWORD length = ExpandEnvironmentStringsW(raw.c_str(), expanded, kDataBufferSize);
            // The length includes the terminator; 0 means failure and more than 2048 that the
            // result did not fit. In both cases the script gets the text unexpanded.
            if (length != 0 && length <= kDataBufferSize) raw = expanded;
        }
        value = com::Variant::FromString(raw);
    } else if (type == REG_DWORD && size >= sizeof(DWORD)) {
        DWORD number;
        // Copied, because the bytes lie in an array of wchar_t and must not be read through a
        // DWORD pointer.
        std::memcpy(&number, data, sizeof number);
        // The script's number is signed: 0xFFFFFFFF arrives as -1.
        value = com::Variant::FromLong(static_cast<LONG>(number));
    }
    return value;
}

}  // namespace

bool IsRemoteComputer(std::wstring_view computerName, std::wstring_view localName) {
    return computerName != localName;
}

Registry::Registry() {
    wchar_t name[256];
    DWORD length = 256;
    // On success the length excludes the terminator. On failure both names stay empty and
    // therefore equal, so the object works on the local registry.
    if (GetComputerNameW(name, &length)) localName_.assign(name, length);
    computerName_ = localName_;
}

HRESULT Registry::NoKeyOpen() const { return Error(L"No key is open", com::kInvalidHandleResult); }

// The name is written only on success; a caller must not use it after a failure.
HRESULT Registry::NameOf(BSTR given, std::wstring& name) const {
    const std::wstring_view text = com::View(given);
    // A NUL would end the name early: "Child" & Chr(0) & "x" would name "Child", and
    // Chr(0) alone the open key itself.
    if (text.find(L'\0') != std::wstring_view::npos)
        return Error(L"A key or value name cannot hold a NUL character", E_INVALIDARG);
    // Only a test: the converted text is discarded and the registry calls get the original UTF-16
    // name.
    if (!ToAnsiName(text))
        return Error(L"The name holds a character that the system code page cannot represent", E_INVALIDARG);
    name = text;
    return S_OK;
}

// Turns the script's hive argument (a name, a number or nothing) into a root handle. Choosing the
// current key moves it out of the object, so if the rest of the call fails, no key is open
// afterwards; with a named hive the former key survives a failure.
HRESULT Registry::ResolveHive(const VARIANT& hive, NoCurrentKey fallback, Root& root) {
    bool current = false;
    const VARIANT* given = &hive;
    // A script variable can arrive as a reference to another VARIANT; one such level is followed.
    if (given->vt == (VT_VARIANT | VT_BYREF) && given->pvarVal) given = given->pvarVal;
    // An omitted optional argument arrives as VT_ERROR; like Empty, it means the current key.
    if (given->vt == VT_ERROR || given->vt == VT_EMPTY) {
        current = true;
    } else if (given->vt == VT_BSTR || given->vt == (VT_BSTR | VT_BYREF)) {
        const std::wstring_view name = com::View(given->vt == VT_BSTR ? given->bstrVal : *given->pbstrVal);
        // The comparison is exact, so "hklm" in small letters is refused.
        if (name.empty() || name == L"CURRENT") current = true;
        else if (name == L"HKCU" || name == L"HKEY_CURRENT_USER") root.handle = HKEY_CURRENT_USER;
        else if (name == L"HKLM" || name == L"HKEY_LOCAL_MACHINE") root.handle = HKEY_LOCAL_MACHINE;
        else if (name == L"HKCR" || name == L"HKEY_CLASSES_ROOT") root.handle = HKEY_CLASSES_ROOT;
        else return Error(L"Unrecognized hive name", E_INVALIDARG);
    } else {
        // Other types are converted to a 32-bit number, so a Double 3.0 counts as 3.
        com::Variant number;
        if (FAILED(VariantChangeType(&number, const_cast<VARIANT*>(given), 0, VT_I4)))
            return Error(L"Unrecognized hive constant", E_INVALIDARG);
        // Only the documented constants: any other number would name an arbitrary
        // key handle of the host process.
        if (number.lVal < 0 || number.lVal > REGKEY_DYN_DATA)
            return Error(L"Unrecognized hive constant", E_INVALIDARG);
        // The current key has no predefined handle and must be kept out of the sum below. For the
        // others, 3 gives 0x80000002, which is HKEY_LOCAL_MACHINE.
        if (number.lVal == CURRENT_KEY)
            current = true;
        else
            // 0x7FFFFFFF + n in 32 bits, widened as the predefined keys are (sign-extended).
            root.handle = reinterpret_cast<HKEY>(static_cast<LONG_PTR>(
                static_cast<LONG>(0x7FFFFFFFu + static_cast<DWORD>(number.lVal))));
    }
    if (!current) return S_OK;
    if (key_) {
        // Ownership moves along with the handle, which keeps the key open until the new one has
        // been opened relative to it.
        root.owned = std::move(key_);
        root.handle = root.owned.Get();
        return S_OK;
    }
    // Open falls back to HKEY_LOCAL_MACHINE without a current key; Create passes Fail, so that it
    // never creates a key in a place the script did not name.
    if (fallback == NoCurrentKey::Fail) return Error(L"No current key", E_INVALIDARG);
    root.handle = HKEY_LOCAL_MACHINE;
    return S_OK;
}

HRESULT Registry::ConnectIfRemote(Root& root) {
    if (!IsRemoteComputer(computerName_, localName_)) return S_OK;
    if (!ToAnsiName(computerName_)) return Error(NameRefusal(L"computer name", computerName_).c_str(), E_INVALIDARG);
    HKEY remote = nullptr;
    // The connection's own answer: the thread's last error is not set by it on every
    // system, and a zero there would report the failure as success.
    const LONG error = RegConnectRegistryW(computerName_.c_str(), root.handle, &remote);
    if (error != ERROR_SUCCESS)
        return Error(L"Unable to connect to remote registry!", HRESULT_FROM_WIN32(error));
    // The connection is needed only until the key below it is open. Root closes it when the caller
    // returns, while the opened key lives on in the object.
    root.owned.Reset(remote);
    root.handle = remote;
    return S_OK;
}

STDMETHODIMP Registry::Open(VARIANT hive, BSTR keyName, RegistrySAM accessMask) {
    return Trapped([&] { return OpenKey(hive, keyName, accessMask); });
}

HRESULT Registry::OpenKey(const VARIANT& hive, BSTR keyName, RegistrySAM accessMask) {
    std::wstring name;
    // Comes before ResolveHive, which may take the current key out of the object: a refused name
    // thus leaves that key open.
    HRESULT hr = NameOf(keyName, name);
    if (FAILED(hr)) return hr;
    Root root;
    hr = ResolveHive(hive, NoCurrentKey::UseLocalMachine, root);
    if (SUCCEEDED(hr)) hr = ConnectIfRemote(root);
    if (FAILED(hr)) return hr;
    LONG error = ERROR_SUCCESS;
    HKEY opened = nullptr;
    // A mask given by the script is tried once, as it stands. Zero asks for the widest access to
    // be had: full, then read and write, then read only.
    if (accessMask != 0) {
        error = RegOpenKeyExW(root.handle, name.c_str(), 0, static_cast<REGSAM>(accessMask), &opened);
    } else {
        for (REGSAM access : {REGSAM(KEY_ALL_ACCESS), REGSAM(KEY_READ | KEY_WRITE), REGSAM(KEY_READ)}) {
            // If all three attempts fail, the error reported is that of the last one, for reading.
            error = RegOpenKeyExW(root.handle, name.c_str(), 0, access, &opened);
            if (error == ERROR_SUCCESS) break;
        }
    }
    if (error != ERROR_SUCCESS) return ReportSystemError(ClassId(), IID_IRegistry, HRESULT_FROM_WIN32(error), nullptr);
    // Replaces the former key only now that the new one is open.
    key_.Reset(opened);
    return S_OK;
}

STDMETHODIMP Registry::Create(VARIANT hive, BSTR keyName) {
    return Trapped([&] { return CreateKey(hive, keyName); });
}

HRESULT Registry::CreateKey(const VARIANT& hive, BSTR keyName) {
    // A null string has length 0 too, so it is refused here like an empty one.
    if (SysStringLen(keyName) == 0) return Error(L"KeyName must be specified", DISP_E_PARAMNOTOPTIONAL);
    std::wstring name;
    HRESULT hr = NameOf(keyName, name);
    if (FAILED(hr)) return hr;
    Root root;
    hr = ResolveHive(hive, NoCurrentKey::Fail, root);
    if (SUCCEEDED(hr)) hr = ConnectIfRemote(root);
    if (FAILED(hr)) return hr;
    HKEY created = nullptr;
    // A key that exists is opened rather than created anew, and missing keys along the path are
    // created with it. Full access is required; there is no second attempt with less, as in Open.
    const LONG error =
        RegCreateKeyExW(root.handle, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr);
    if (error != ERROR_SUCCESS) return ReportSystemError(ClassId(), IID_IRegistry, HRESULT_FROM_WIN32(error), nullptr);
    key_.Reset(created);
    return S_OK;
}

STDMETHODIMP Registry::Close() {
    return Trapped([&] {
        // A second Close in a row therefore fails, since the first leaves no key.
        if (!key_) return NoKeyOpen();
        key_.Reset();
        return S_OK;
    });
}

STDMETHODIMP Registry::DeleteSubKey(BSTR keyName, BOOL* result) {
    if (!result) return E_POINTER;
    *result = kScriptTrue;
    return Trapped([&] { return DeleteTree(keyName); });
}

HRESULT Registry::DeleteTree(BSTR keyName) {
    if (!key_) return NoKeyOpen();
    // An empty name would aim the deletion at the open key itself instead of one below it.
    if (SysStringLen(keyName) == 0) return Error(L"KeyName must be specified", DISP_E_PARAMNOTOPTIONAL);
    std::wstring name;
    const HRESULT hr = NameOf(keyName, name);
    if (FAILED(hr)) return hr;
    // Removes the key with everything below it.
    LONG error = RegDeleteTreeW(key_.Get(), name.c_str());
    if (error == ERROR_SUCCESS) return S_OK;
    if (error == ERROR_KEY_DELETED) return Error(L"Key has already been deleted", E_INVALIDARG);
    // Second attempt, for a key that the tree deletion could not remove. It works only on a key
    // without subkeys, and its error replaces the first one.
    error = RegDeleteKeyW(key_.Get(), name.c_str());
    if (error == ERROR_SUCCESS) return S_OK;
    if (error == ERROR_FILE_NOT_FOUND)
        return Error(L"You cannot delete a subkey that is currently open or does not exist", DISP_E_EXCEPTION);
    return HRESULT_FROM_WIN32(error);
}

STDMETHODIMP Registry::DeleteValue(BSTR valueName, BOOL* result) {
    if (!result) return E_POINTER;
    *result = FALSE;
    return Trapped([&] {
        if (!key_) return NoKeyOpen();
        std::wstring name;
        const HRESULT hr = NameOf(valueName, name);
        if (FAILED(hr)) return hr;
        // An empty name means the key's default value.
        const LONG error = RegDeleteValueW(key_.Get(), name.c_str());
        // Builds the same code as HRESULT_FROM_WIN32 would for a nonzero error: 2 becomes
        // 0x80070002.
        if (error != ERROR_SUCCESS) return Error(L"Could not delete the value", 0x80070000 | static_cast<DWORD>(error));
        *result = kScriptTrue;
        return S_OK;
    });
}

STDMETHODIMP Registry::get_Value(BSTR valueName, VARIANT* value) {
    if (!value) return E_POINTER;
    // Set before any check can fail, so that the caller gets Empty along with an error. Nothing is
    // freed, because an output VARIANT may arrive uninitialized.
    VariantInit(value);
    return Trapped([&] { return ReadValue(valueName, value); });
}

HRESULT Registry::ReadValue(BSTR valueName, VARIANT* value) {
    if (!key_) return NoKeyOpen();
    std::wstring name;
    const HRESULT hr = NameOf(valueName, name);
    if (FAILED(hr)) return hr;
    wchar_t data[kDataBufferSize];
    // In bytes: 2048 characters make 4096.
    DWORD size = sizeof data;
    DWORD type = REG_NONE;
    LONG error = RegQueryValueExW(key_.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    // The buffer has room for 4096 bytes, so 3000 bytes of binary data are read without an error
    // and must be refused here, while a text of that size passes.
    if (error == ERROR_SUCCESS && !FitsBuffer(type, size)) error = ERROR_MORE_DATA;
    if (error == ERROR_MORE_DATA)
        return Error(L"Value too big for Kestrine.Registry object's internal buffer", E_INVALIDARG);
    if (error != ERROR_SUCCESS)
        return Error(L"Could not retrieve the value due to security permissions, or because the value does not exist",
                     HRESULT_FROM_WIN32(error));
    DataToVariant(type, data, size).MoveTo(value);
    return S_OK;
}

STDMETHODIMP Registry::put_Value(BSTR valueName, VARIANT value) {
    return Trapped([&] { return WriteValue(valueName, value); });
}

HRESULT Registry::WriteValue(BSTR valueName, const VARIANT& value) {
    if (!key_) return NoKeyOpen();
    com::Variant given;
    if (FAILED(given.CopyFrom(value)) || given.vt == VT_EMPTY || given.vt == VT_NULL || given.vt == VT_ERROR)
        return Error(L"Unsupported value (missing, empty, or null)", com::kInvalidHandleResult);
    std::wstring name;
    const HRESULT hr = NameOf(valueName, name);
    if (FAILED(hr)) return hr;
    LONG error;
    if (given.vt == VT_I4) {
        // The bits are kept: -1 is stored as 0xFFFFFFFF and reads back as -1.
        const DWORD number = static_cast<DWORD>(given.lVal);
        error = RegSetValueExW(key_.Get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                               sizeof number);
    } else if (given.vt == VT_BSTR) {
        // Exactly the caller's text or nothing: data is often a path, where a look-alike
        // (a full-width backslash) would name another file, and a NUL would be stored
        // but read back cut at it.
        const std::wstring_view text = com::View(given.bstrVal);
        if (!ToAnsiName(text)) return Error(NameRefusal(L"value's text", text).c_str(), E_INVALIDARG);
        // The size is in bytes and includes the terminator: "abc" takes 8. The type is REG_SZ even
        // if the value was REG_EXPAND_SZ before, so variables in the new text are no longer
        // expanded on reading.
        error = RegSetValueExW(key_.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(given.bstrVal),
                               static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    } else {
        return Error(L"Could not set the value; data type is unsupported", E_INVALIDARG);
    }
    if (error != ERROR_SUCCESS) return Error(L"Unable to set the value", 0x80070000 | static_cast<DWORD>(error));
    return S_OK;
}

STDMETHODIMP Registry::get_Keys(IList** keys) {
    if (!keys) return E_POINTER;
    *keys = nullptr;
    return Trapped([&] { return ListKeys(keys); });
}

HRESULT Registry::ListKeys(IList** keys) {
    if (!key_) return NoKeyOpen();
    com::ComPtr<IList> list;
    const HRESULT hr = NewListByProgId(ClassId(), IID_IRegistry, list);
    if (FAILED(hr)) return hr;
    // The number of subkeys is not asked for; the loop runs until the enumeration returns anything
    // but success.
    for (DWORD index = 0;; ++index) {
        wchar_t name[kNameBufferSize];
        // Set anew in each round: the call replaces the buffer's size by the name's length, and
        // the next name would find too little room.
        DWORD length = kNameBufferSize;
        if (RegEnumKeyExW(key_.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        com::Variant item = com::Variant::FromString(std::wstring_view(name, length));
        LONG position;
        // If this throws, the list is released and the caller's pointer is still null, since it is
        // filled only after the loop.
        com::ThrowIfOutOfMemory(list->Add(item, &position));
    }
    *keys = list.Detach();
    return S_OK;
}

STDMETHODIMP Registry::get_Values(IDictionary** values) {
    if (!values) return E_POINTER;
    *values = nullptr;
    return Trapped([&] { return ListValues(values); });
}

HRESULT Registry::ListValues(IDictionary** values) {
    if (!key_) return NoKeyOpen();
    com::ComPtr<IDictionary> dictionary;
    const HRESULT hr = NewDictionaryByProgId(ClassId(), IID_IRegistry, dictionary);
    if (FAILED(hr)) return hr;
    for (DWORD index = 0;; ++index) {
        wchar_t name[kNameBufferSize];
        DWORD nameLength = kNameBufferSize;
        wchar_t data[kDataBufferSize];
        // Both sizes are overwritten by the call, so they start from the full buffers in each
        // round.
        DWORD size = sizeof data;
        DWORD type = REG_NONE;
        // Data that does not fit ends the listing just as the end of the values does.
        if (RegEnumValueW(key_.Get(), index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
                ERROR_SUCCESS ||
            !FitsBuffer(type, size))
            break;
        // The default value has an empty name and is listed under a readable one.
        const com::Bstr key(nameLength == 0 ? std::wstring_view(L"(Default)") : std::wstring_view(name, nameLength));
        // A name already there (a value named "(Default)") keeps its first value.
        com::ThrowIfOutOfMemory(dictionary->Add(key.Get(), DataToVariant(type, data, size)));
    }
    *values = dictionary.Detach();
    return S_OK;
}

STDMETHODIMP Registry::get_ComputerName(BSTR* name) {
    if (!name) return E_POINTER;
    return Trapped([&] { return com::Bstr(computerName_).CopyTo(name); });
}

STDMETHODIMP Registry::put_ComputerName(BSTR name) {
    return Trapped([&] {
        // An empty name returns to the local computer. No connection is tried here, so an
        // unreachable computer shows only at the next Open or Create.
        computerName_ = SysStringLen(name) == 0 ? localName_ : std::wstring(com::View(name));
        return S_OK;
    });
}

STDMETHODIMP Registry::RegisterScript(BSTR script, VARIANT replacements, BOOL doRegister) {
    return Trapped([&] { return RunScript(script, replacements, doRegister); });
}

HRESULT Registry::RunScript(BSTR script, const VARIANT& replacements, BOOL doRegister) {
    com::ComPtr<IRegistrar> registrar;
    // A new registrar for each call, so replacements from an earlier script do not carry over.
    HRESULT hr = CoCreateInstance(kRegistrarClassId, nullptr, CLSCTX_ALL, kRegistrarInterfaceId, registrar.PutVoid());
    if (FAILED(hr)) return hr;

    com::Variant given;
    given.CopyFrom(replacements);
    com::ComPtr<IDictionary> dictionary;
    if (given.vt == VT_DISPATCH || given.vt == VT_UNKNOWN) {
        // One member serves both types, because IDispatch derives from IUnknown. An object that is
        // no dictionary leaves the pointer null, and the script runs without replacements.
        if (given.punkVal) given.punkVal->QueryInterface(IID_IDictionary, dictionary.PutVoid());
    } else if (given.vt == VT_BSTR) {
        // The text form passes through the ANSI code page, where a character it lacks
        // would become "?" (and a path another path): such a text is refused before
        // anything is registered.
        if (!ToAnsiExact(com::View(given.bstrVal)))
            return Error(L"The replacement values hold a character that the system code page cannot represent",
                         E_INVALIDARG);
        hr = CoCreateInstance(CLSID_Dictionary, nullptr, CLSCTX_ALL, IID_IDictionary, dictionary.PutVoid());
        if (FAILED(hr)) return Error(L"Kestrine.Dictionary class not registered!", hr);
        // The dictionary takes the text apart into its pairs, so both forms of the argument go
        // through the same loop below.
        hr = dictionary->put_AsString(given.bstrVal);
        if (FAILED(hr)) return hr;
    } else if (given.vt != VT_EMPTY && given.vt != VT_ERROR) {
        return Error(L"Unsupported data type for ReplacementValues parameter!", E_INVALIDARG);
    }

    if (dictionary) {
        com::ComPtr<IList> keys, items;
        LONG count = 0;
        if (SUCCEEDED(dictionary->get_Keys(keys.Put())) && SUCCEEDED(dictionary->get_Items(items.Put())) &&
            SUCCEEDED(dictionary->get_Count(&count))) {
            // Positions start at 1, and key and item belong together by having the same position
            // in the two lists.
            for (LONG i = 1; i <= count; ++i) {
                com::Variant key, item, keyText, itemText;
                // A pair that cannot be read or turned into text is left out; the others still
                // count.
                if (FAILED(keys->get_Item(i, &key)) || FAILED(items->get_Item(i, &item))) continue;
                if (FAILED(keyText.ChangeToString(key)) || FAILED(itemText.ChangeToString(item))) continue;
                // Has to happen before the script runs, as the registrar fills in the values while
                // it reads the text.
                registrar->AddReplacement(keyText.bstrVal, itemText.bstrVal);
            }
        }
    }

    // A null BSTR is a valid empty string, but the registrar gets a real pointer.
    const wchar_t* text = script ? script : L"";
    // Only VARIANT_TRUE registers; the parameter's default is VARIANT_TRUE, so a call
    // without the flag registers.
    return doRegister == VARIANT_TRUE ? registrar->StringRegister(text) : registrar->StringUnregister(text);
}

}  // namespace kestrine
