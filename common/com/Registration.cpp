/*
 * Writes and removes the registry entries of a COM class, and registers or unregisters the type
 * library inside a module. Registering a class writes its ProgID keys, then rebuilds its CLSID key
 * from nothing; it stops at the first error and leaves what was already written. Unregistering a
 * class goes on after an error and reports the first one. Both type library functions begin by
 * loading the library from the module file to read its attributes.
 */
#include "Registration.h"

#include "ComPtr.h"

#include "../win/RegistryKey.h"
#include "../win/SystemError.h"

#include <oleauto.h>

#include <vector>

namespace com {
namespace {

struct KeyWithDefault {
    std::wstring path;
    // Only borrowed: the string must outlive the list.
    const wchar_t* value;  // null: the key gets no default value
};

LONG WriteKeys(const std::vector<KeyWithDefault>& keys) {
    for (const auto& key : keys) {
        win::UniqueKey created;
        LONG error = win::CreateKey(HKEY_CLASSES_ROOT, key.path, created);
        if (error == ERROR_SUCCESS && key.value) error = win::SetString(created.Get(), nullptr, key.value);
        if (error != ERROR_SUCCESS) return error;
    }
    return ERROR_SUCCESS;
}

// The type library embedded in a module, with a copy of its attributes.
HRESULT LoadModuleTypeLibrary(const std::wstring& modulePath, ComPtr<ITypeLib>& library, TLIBATTR& attributes) {
    // REGKIND_NONE loads the library without registering it, so reading the attributes leaves the
    // registry alone.
    HRESULT hr = LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, library.Put());
    if (FAILED(hr)) return hr;
    TLIBATTR* described = nullptr;
    hr = library->GetLibAttr(&described);
    if (FAILED(hr)) return hr;
    // The library owns the structure and takes it back on the next line, so the caller gets a
    // copy.
    attributes = *described;
    library->ReleaseTLibAttr(described);
    return S_OK;
}

}  // namespace

HRESULT RegisterClassEntries(const ClassRegistration& entry, const std::wstring& serverPath) {
    const std::wstring versioned = entry.versionedProgId;
    const std::wstring independent = entry.progId;
    LONG error = WriteKeys({
        {versioned, entry.description},
        {versioned + L"\\CLSID", entry.clsid},
        {independent, entry.description},
        {independent + L"\\CLSID", entry.clsid},
        {independent + L"\\CurVer", entry.versionedProgId},
    });
    if (error != ERROR_SUCCESS) return FromRegistryError(error);

    const std::wstring classKey = std::wstring(L"CLSID\\") + entry.clsid;
    const std::wstring serverKey = classKey + L"\\" + entry.serverKey;
    // Clears what an earlier registration may have left, such as another server key or a TypeLib
    // entry that this class no longer has. Only the CLSID key is wiped; the ProgID keys above are
    // written over in place.
    error = win::DeleteTree(HKEY_CLASSES_ROOT, classKey);
    if (error != ERROR_SUCCESS) return FromRegistryError(error);
    std::vector<KeyWithDefault> classKeys = {
        {classKey, entry.description},
        {classKey + L"\\ProgID", entry.versionedProgId},
        {classKey + L"\\VersionIndependentProgID", entry.progId},
        {classKey + L"\\Programmable", nullptr},
        {serverKey, serverPath.c_str()},
    };
    if (entry.typeLibId) classKeys.push_back({classKey + L"\\TypeLib", entry.typeLibId});
    error = WriteKeys(classKeys);
    // ThreadingModel is a named value of the server key, while WriteKeys sets only default values,
    // so the key is opened again for it. A null model writes no value.
    if (error == ERROR_SUCCESS && entry.threadingModel) {
        win::UniqueKey server;
        error = win::OpenKey(HKEY_CLASSES_ROOT, serverKey, KEY_SET_VALUE, server);
        if (error == ERROR_SUCCESS) error = win::SetString(server.Get(), L"ThreadingModel", entry.threadingModel);
    }
    return FromRegistryError(error);
}

HRESULT UnregisterClassEntries(const ClassRegistration& entry) {
    LONG first = win::DeleteTree(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + entry.clsid);
    for (const std::wstring& progId : {std::wstring(entry.versionedProgId), std::wstring(entry.progId)}) {
        // The braced list runs in order, so both subkeys are deleted before the ProgID key is
        // tried. That key goes only if nothing else lies below it, which spares subkeys that this
        // registration did not write.
        for (LONG error : {win::DeleteTree(HKEY_CLASSES_ROOT, progId + L"\\CLSID"),
                           win::DeleteTree(HKEY_CLASSES_ROOT, progId + L"\\CurVer"),
                           win::DeleteKeyIfNoSubkeys(HKEY_CLASSES_ROOT, progId)}) {
            // Keeps the first error, while the remaining deletions still run.
            if (first == ERROR_SUCCESS) first = error;
        }
    }
    return FromRegistryError(first);
}

// The library's identity is read from the module file, so this has to run while the file still
// exists.
HRESULT UnregisterModuleTypeLibrary(const std::wstring& modulePath) {
    ComPtr<ITypeLib> library;
    TLIBATTR attributes{};
    HRESULT hr = LoadModuleTypeLibrary(modulePath, library, attributes);
    if (FAILED(hr)) return hr;
    // The key of the registering program's own architecture, whatever the library says.
    hr = UnRegisterTypeLib(attributes.guid, attributes.wMajorVerNum, attributes.wMinorVerNum, attributes.lcid,
                           TypeLibrarySysKind());
    // Already gone counts as removed.
    return hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_CANTLOADLIBRARY ? S_OK : hr;
}

HRESULT RegisterModuleTypeLibrary(const std::wstring& modulePath) {
    ComPtr<ITypeLib> library;
    TLIBATTR attributes{};
    const HRESULT hr = LoadModuleTypeLibrary(modulePath, library, attributes);
    if (FAILED(hr)) return hr;
    // Refuses a library built for another architecture before anything is written, for example a
    // SYS_WIN32 library in a 64-bit program.
    if (attributes.syskind != TypeLibrarySysKind()) return TYPE_E_BADMODULEKIND;
    // RegisterTypeLib takes non-const strings, so it gets writable copies.
    std::wstring path = modulePath;
    std::wstring helpFolder = win::FolderOf(modulePath);
    return RegisterTypeLib(library.Get(), path.data(), helpFolder.data());
}

}  // namespace com
