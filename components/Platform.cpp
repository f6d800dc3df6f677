/*
 * Reports whether the system is of the Windows NT platform, asking once per process and keeping
 * the answer; a failed version query counts as no.
 */
#include "Platform.h"

#include <windows.h>

namespace kestrine {

const wchar_t kRequiresNt[] = L"This object requires a Windows NT platform.";

bool IsWindowsNt() {
    static const bool nt = [] {
        OSVERSIONINFOA version = {};
        version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
#pragma GCC diagnostic pop
    }();
    return nt;
}

}  // namespace kestrine
