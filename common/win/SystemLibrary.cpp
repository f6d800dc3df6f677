/*
 * Loads the DLL while holding the lock, so threads that ask at once share one load and one module
 * reference.
 */
#include "SystemLibrary.h"

#include "SystemError.h"

#include <string>

namespace win {

HMODULE SystemLibrary::Module() {
    SlimGuard guard(section_);
    if (!module_) {
        const std::wstring folder = SystemFolder();
        if (!folder.empty())
            module_.Reset(LoadLibraryExW((folder + L"\\" + fileName_).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    }
    return module_.Get();
}

}  // namespace win
