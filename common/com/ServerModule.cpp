/*
 * Does the work behind the exports of an in-process server: cleanup at unload, the answer whether
 * the module can go, and registration. The caller passes in the class table, and the module's own
 * file path serves both the class entries and the type library.
 */
#include "ServerModule.h"

#include "Module.h"
#include "Registration.h"
#include "TypeLibrary.h"

namespace com {

BOOL ServerDllMain(ClassTable& classes, HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        classes.ReleaseClassObjects();
        // The cache is not created again after this, so a later type information lookup answers
        // E_UNEXPECTED.
        TypeLibrary::Unload();
    }
    return TRUE;
}

HRESULT ServerCanUnloadNow() { return Module::LockCount() == 0 ? S_OK : S_FALSE; }

HRESULT RegisterServer(const ClassTable& classes, TypeLibraryRegistration typeLibrary) {
    const std::wstring& path = Module::FilePath();
    const HRESULT hr = classes.RegisterClasses(path);
    // A failure here leaves the type library's registration untouched.
    if (FAILED(hr) || typeLibrary == TypeLibraryRegistration::Skip) return hr;
    return RegisterModuleTypeLibrary(path);
}

HRESULT UnregisterServer(const ClassTable& classes, TypeLibraryRegistration typeLibrary) {
    const HRESULT classesResult = classes.UnregisterClasses();
    if (typeLibrary == TypeLibraryRegistration::Skip) return classesResult;
    const HRESULT libraryResult = UnregisterModuleTypeLibrary(Module::FilePath());
    return FAILED(classesResult) ? classesResult : libraryResult;
}

}  // namespace com
