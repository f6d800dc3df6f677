#include "SystemLibrary.h"

#include "SystemError.h"

#include <string>

namespace win {

HMODULE SystemLibrary::Module() {
    std::call_once(loaded_, [this] {
        const std::wstring folder = SystemFolder();
        if (folder.empty()) return;
        const std::wstring path = folder + L"\\" + fileName_;
        module_.Reset(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    });
    return module_.Get();
}

}  // namespace win
