// Writes and removes the registry entries of a COM class and of the module's type
// library, under HKEY_CLASSES_ROOT.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

namespace com {

struct ClassRegistration {
    const wchar_t* clsid;            // as written to the registry, in braces
    const wchar_t* progId;           // version-independent ProgID
    const wchar_t* versionedProgId;  // e.g. "Library.Class.1"
    const wchar_t* description;      // default value of the three keys
    const wchar_t* threadingModel;   // "Both", "Apartment", ...; null for none
    const wchar_t* typeLibId;        // LIBID in braces; null for none
    const wchar_t* serverKey;        // "InprocServer32" or "LocalServer32"
};

// Writes both ProgIDs (with CLSID and CurVer) and CLSID\<clsid> with ProgID,
// VersionIndependentProgID, Programmable, the server key (default value `serverPath`,
// ThreadingModel) and TypeLib. CLSID\<clsid> is deleted first and written anew, so no
// stale value of an older registration survives.
HRESULT RegisterClassEntries(const ClassRegistration& entry, const std::wstring& serverPath);

// Removes CLSID\<clsid> with everything under it, and the CLSID and CurVer subkeys of
// both ProgIDs; a ProgID key goes only when nothing else remains under it.
HRESULT UnregisterClassEntries(const ClassRegistration& entry);

// The platform subkey under which this module's type library is registered
// (TypeLib\{libid}\<version>\<lcid>\<platform>): "win32" for a 32-bit module, "win64" for
// a 64-bit one, as the library's own SYSKIND says.
constexpr const wchar_t* TypeLibraryPlatform() { return sizeof(void*) == 8 ? L"win64" : L"win32"; }
constexpr SYSKIND TypeLibrarySysKind() { return sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32; }

// Registers the type library embedded in `modulePath`, with its folder as help folder.
// A library described for the other architecture is refused (TYPE_E_BADMODULEKIND):
// it would be registered under the other platform's key.
HRESULT RegisterModuleTypeLibrary(const std::wstring& modulePath);

// Removes the registration of the type library embedded in `modulePath` for this
// module's own architecture (win32 or win64); a library not registered counts as removed.
HRESULT UnregisterModuleTypeLibrary(const std::wstring& modulePath);

// HRESULT of a registry error code.
inline HRESULT FromRegistryError(LONG error) { return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error); }

}  // namespace com
