// Win32Spooler natives on the spooler as a whole: spool directories (from the registry
// and from a print server) and the state of the local spooler service.
#include "JniSupport.h"
#include "SpoolerRegistry.h"
#include "Win32Handles.h"

namespace agent {
namespace {

// Counted in wchar_t, so the buffer takes 520 bytes; the spooler call below is given the size in
// bytes.
constexpr DWORD kServerDataChars = 260;  // MAX_PATH

// The directory a printer spools into: its own "SpoolDirectory" when set, else the
// spooler's default. Nothing when the keys cannot be read.
std::optional<std::wstring> SpoolDirectoryOf(const std::optional<std::wstring>& printerName) {
    if (printerName) {
        const std::optional<std::wstring> path = PrinterKeyPath(*printerName);
        // A printer key that cannot be reached ends the search. It does not fall back to the
        // default, so a name without a key gives nothing instead of a directory that may not be
        // the printer's.
        if (!path) return std::nullopt;
        const UniqueKey printerKey = OpenLocalMachineKey(path->c_str(), KEY_READ);
        if (!printerKey) return std::nullopt;
        std::optional<std::wstring> own = ReadRegistryText(printerKey.get(), L"SpoolDirectory", kSpoolDirectoryChars);
        // A missing or empty value means that the printer has no directory of its own, and the
        // default below applies.
        if (own && !own->empty()) return own;
    }
    const UniqueKey printersKey = OpenLocalMachineKey(kPrintersKey, KEY_READ);
    if (!printersKey) return std::nullopt;
    // With the key open but no value to read, the result is an empty text and not nothing. Java
    // then gets an empty string, whereas a key that cannot be opened gives null.
    return ReadRegistryText(printersKey.get(), L"DefaultSpoolDirectory", kSpoolDirectoryChars).value_or(std::wstring());
}

}  // namespace
}  // namespace agent

using namespace agent;

extern "C" {

JNIEXPORT jstring JNICALL Java_com_velmora_printer_win32_Win32Spooler_GetSpoolDirectory(JNIEnv* env, jclass,
                                                                                          jstring printerName) {
    return RunNative<jstring>(env, "Unexpected error occurred in GetSpoolDirectory!", nullptr, [&]() -> jstring {
        const std::optional<std::wstring> directory =
            SpoolDirectoryOf(ReadCheckedWideArgument(env, printerName, "printer name"));
        // Null reports unreadable keys to Java without raising an exception.
        return directory ? NewJavaString(env, *directory) : nullptr;
    });
}

JNIEXPORT jstring JNICALL Java_com_velmora_printer_win32_Win32Spooler_GetDefaultSpoolDirectory(JNIEnv* env, jclass,
                                                                                                 jstring server) {
    return RunNative<jstring>(env, "Unexpected error occurred in GetDefaultSpoolDirectory!", nullptr, [&]() -> jstring {
        std::optional<std::string> serverName = ReadAnsiArgument(env, server, "server name");
        // Points into serverName, which must stay unchanged as long as the messages below may use
        // it.
        const char* shownName = serverName ? serverName->c_str() : "";
        // A server name in place of a printer name opens the print server itself.
        // SERVER_ALL_ACCESS includes the right to administer the server, so a user without it is
        // refused at this step.
        PRINTER_DEFAULTSA defaults{nullptr, nullptr, SERVER_ALL_ACCESS};
        HANDLE opened = nullptr;
        if (!OpenPrinterA(OrNullMutable(serverName), &opened, &defaults)) {
            const DWORD error = GetLastError();
            throw NativeFailure::Format(200, "Failed to open print server %s (Win32 error %lu)", shownName,
                                        static_cast<unsigned long>(error));
        }
        UniquePrinter serverHandle(opened);

        wchar_t data[kServerDataChars] = {};
        BYTE* const bytes = reinterpret_cast<BYTE*>(data);
        DWORD type = 0;
        DWORD size = 0;
        // This call returns its error code directly, so the status is kept and GetLastError is not
        // asked.
        DWORD status = GetPrinterDataExW(serverHandle.get(), L"", L"DefaultSpoolDirectory", &type, bytes, sizeof data,
                                         &size);
        std::optional<std::wstring> directory;
        if (status == ERROR_SUCCESS) {
            // size is what the spooler reported, sizeof data what the buffer can hold. When no
            // text comes of them, the status becomes ERROR_MORE_DATA (234), so the dereference at
            // the end is reached only with a text.
            directory = TerminatedText(bytes, size, sizeof data);
            if (!directory) status = ERROR_MORE_DATA;
        }
        // Closed before the throw and before the Java string is made. The status already sits in a
        // local, so the close cannot change the error that is reported.
        serverHandle.reset();
        if (status != ERROR_SUCCESS) {
            throw NativeFailure::Format(200, "Failed to get default data for print server %s (Win32 error %lu)",
                                        shownName, static_cast<unsigned long>(status));
        }
        return NewJavaString(env, *directory);
    });
}

JNIEXPORT jint JNICALL Java_com_velmora_printer_win32_Win32Spooler_IsLocalSpoolerRunning(JNIEnv* env, jclass) {
    // The result is 0 for running or starting, 1 for other states and 2 when the state could not
    // be learned. The guard's result is 2 as well, so that a failure is not taken for a stopped
    // service.
    return RunNative<jint>(env, "Unexpected error occurred in IsLocalSpoolerRunning!", 2, [&]() -> jint {
        const UniqueServiceHandle manager(
            OpenSCManagerA(nullptr, SERVICES_ACTIVE_DATABASEA, STANDARD_RIGHTS_READ | SC_MANAGER_CONNECT |
                                                                   SC_MANAGER_ENUMERATE_SERVICE));
        if (!manager) return 2;
        // Declared after manager, so it is closed before it.
        const UniqueServiceHandle service(
            OpenServiceA(manager.get(), "Spooler", SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS));
        if (!service) return 2;
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(service.get(), &status)) return 2;
        // A service that is still starting counts as running; a paused, stopping or stopped one
        // gives 1.
        return status.dwCurrentState == SERVICE_RUNNING || status.dwCurrentState == SERVICE_START_PENDING ? 0 : 1;
    });
}

}  // extern "C"
