/*
 * Loads wininet.dll on the first call and fills one process-wide table of function pointers; later
 * calls get the outcome of that first attempt, null included, without trying again.
 */
#include "WinInet.h"

namespace kestrine {
namespace {

template <class F>
bool Bind(HMODULE module, const char* name, F& function) {
    // The step through void* avoids the warning some compilers give for a direct cast between
    // unlike function types.
    function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return function != nullptr;
}

}  // namespace

const WinInet* BindWinInet() {
    // Threads that arrive during the first call wait until this initialisation ends.
    static const WinInet* const bound = []() -> const WinInet* {
        static WinInet api;
        // Searches System32 alone, so a wininet.dll beside the program is not picked up.
        const HMODULE module = LoadLibraryExW(L"wininet.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!module) return nullptr;
        // Stops at the first missing function, leaving the last error its lookup set.
        const bool all = Bind(module, "InternetOpenA", api.InternetOpenA) &&
                         Bind(module, "InternetSetOptionA", api.InternetSetOptionA) &&
                         Bind(module, "InternetCrackUrlA", api.InternetCrackUrlA) &&
                         Bind(module, "InternetConnectA", api.InternetConnectA) &&
                         Bind(module, "HttpOpenRequestA", api.HttpOpenRequestA) &&
                         Bind(module, "HttpAddRequestHeadersA", api.HttpAddRequestHeadersA) &&
                         Bind(module, "HttpSendRequestA", api.HttpSendRequestA) &&
                         Bind(module, "HttpQueryInfoA", api.HttpQueryInfoA) &&
                         Bind(module, "InternetReadFile", api.InternetReadFile) &&
                         Bind(module, "InternetCloseHandle", api.InternetCloseHandle);
        return all ? &api : nullptr;
    }();
    return bound;
}

}  // namespace kestrine
