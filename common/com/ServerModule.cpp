#include "ServerModule.h"

#include "ComPtr.h"
#include "Module.h"
#include "Registration.h"
#include "TypeLibrary.h"

#include <oleauto.h>

namespace com {

BOOL ServerDllMain(ClassTable& classes, HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        classes.ReleaseClassObjects();
        TypeLibrary::Unload();
    }
    return TRUE;
}

HRESULT ServerCanUnloadNow() { return Module::LockCount() == 0 ? S_OK : S_FALSE; }

HRESULT RegisterServer(const ClassTable& classes) {
    const std::wstring& path = Module::FilePath();
    const HRESULT hr = classes.RegisterClasses(path);
    return FAILED(hr) ? hr : RegisterModuleTypeLibrary(path);
}

HRESULT UnregisterServer(const ClassTable& classes) {
    const HRESULT classesResult = classes.UnregisterClasses();
    const HRESULT libraryResult = UnregisterModuleTypeLibrary(Module::FilePath());
    return FAILED(classesResult) ? classesResult : libraryResult;
}

HRESULT UnregisterModuleTypeLibrary(const std::wstring& modulePath) {
    ComPtr<ITypeLib> library;
    HRESULT hr = LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, library.Put());
    if (FAILED(hr)) return hr;
    TLIBATTR* attributes = nullptr;
    hr = library->GetLibAttr(&attributes);
    if (FAILED(hr)) return hr;
    const TLIBATTR copy = *attributes;
    library->ReleaseTLibAttr(attributes);
    hr = UnRegisterTypeLib(copy.guid, copy.wMajorVerNum, copy.wMinorVerNum, copy.lcid, copy.syskind);
    // Already gone counts as removed.
    return hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_CANTLOADLIBRARY ? S_OK : hr;
}

}  // namespace com
