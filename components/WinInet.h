// The WinInet functions the library calls, bound when first needed, so that the library
// loads on machines without WinInet.
#pragma once

#include <windows.h>
#include <wininet.h>

namespace kestrine {

struct WinInet {
    decltype(&::InternetOpenA) InternetOpenA;
    decltype(&::InternetSetOptionA) InternetSetOptionA;
    decltype(&::InternetCrackUrlA) InternetCrackUrlA;
    decltype(&::InternetConnectA) InternetConnectA;
    decltype(&::HttpOpenRequestA) HttpOpenRequestA;
    decltype(&::HttpAddRequestHeadersA) HttpAddRequestHeadersA;
    decltype(&::HttpSendRequestA) HttpSendRequestA;
    decltype(&::HttpQueryInfoA) HttpQueryInfoA;
    decltype(&::InternetReadFile) InternetReadFile;
    decltype(&::InternetCloseHandle) InternetCloseHandle;
};

// The bound functions, or null (with the thread's last error set) when WinInet or one of
// them cannot be loaded. The library stays loaded for the life of the process.
const WinInet* BindWinInet();

}  // namespace kestrine
