// Win32Spooler natives on printers: listing, opening and closing, reading, and the
// printer-wide pause, resume and purge.
#include "JniSupport.h"
#include "PrinterHandleTable.h"
#include "PrinterXMLBuilder.h"
#include "SpoolerBuffer.h"
#include "Win32Handles.h"

namespace agent {
namespace {

// At level 0 with no buffer, SetPrinter carries out the command and changes no printer data. A
// refusal is thrown, so callers run this inside RunNative, which turns the exception into a Java
// one. The format must take the error code as its one %lu.
void ControlPrinter(jint handle, DWORD command, const char* format) {
    if (!SetPrinterA(PrinterFor(handle), 0, nullptr, command)) throw Win32Failure(format)(GetLastError());
}

}  // namespace
}  // namespace agent

using namespace agent;

extern "C" {

JNIEXPORT jstring JNICALL Java_com_velmora_printer_win32_Win32Spooler_EnumPrinters(JNIEnv* env, jclass,
                                                                                     jstring server) {
    return RunNative<jstring>(env, "Unexpected error occurred in EnumPrinters!", nullptr, [&]() -> jstring {
        std::optional<std::wstring> serverName = ReadCheckedWideArgument(env, server, "server name");
        const SpoolerList<PRINTER_INFO_2W> printers = FetchList<PRINTER_INFO_2W>(
            [&](BYTE* bytes, DWORD size, DWORD* needed, DWORD* count) {
                // Level 2 must stay in step with PRINTER_INFO_2W, or the records would be read
                // with the wrong layout. Without a server name the call lists the local machine's
                // printers.
                return EnumPrintersW(PRINTER_ENUM_NAME | PRINTER_ENUM_SHARED, OrNullMutable(serverName), 2, bytes,
                                     size, needed, count);
            },
            Win32Failure("Failed to enumerate printers (Win32 error %lu)"));
        PrinterXMLBuilder xml;
        xml.StartElement("Printers");
        for (const PRINTER_INFO_2W& printer : printers) {
            // Only shared printers are the agent's to manage.
            if (printer.Attributes & PRINTER_ATTRIBUTE_SHARED) xml.AppendPrinter(printer);
        }
        // A machine without shared printers still gives an empty Printers element, not null.
        xml.EndElement("Printers");
        return NewJavaString(env, xml.GetXML());
    });
}

JNIEXPORT jint JNICALL Java_com_velmora_printer_win32_Win32Spooler_OpenPrinter(JNIEnv* env, jclass,
                                                                                 jstring printerName) {
    return RunNative<jint>(env, "Unexpected error occurred in OpenPrinter!", 0, [&]() -> jint {
        std::optional<std::string> name = ReadAnsiArgument(env, printerName, "printer name");
        // Administer access is asked for at once because the pause, resume and purge made later
        // through this handle need it. A user without that right is refused here and not at the
        // first command.
        PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE};
        HANDLE opened = nullptr;
        if (!OpenPrinterA(OrNullMutable(name), &opened, &defaults)) {
            // Read before the message is built, since later calls may replace the thread's last
            // error.
            const DWORD error = GetLastError();
            throw NativeFailure::Format(200, "Failed to open printer %s (Win32 error %lu)", name ? name->c_str() : "",
                                        static_cast<unsigned long>(error));
        }
        // Owns the handle until the table has it: if Add throws, the handle is closed. The release
        // has to follow Add, or the handle would be closed while its number still stands in the
        // table.
        UniquePrinter printer(opened);
        const jint number = OpenPrinters().Add(printer.get());
        printer.release();
        // Java gets a table number and not the handle itself, which on x64 is wider than a jint.
        return number;
    });
}

JNIEXPORT jint JNICALL Java_com_velmora_printer_win32_Win32Spooler_ClosePrinter(JNIEnv*, jclass, jint handle) {
    // Out of the table first, so that no other thread can reach a handle being closed.
    const HANDLE printer = OpenPrinters().Take(handle);
    // There is no RunNative here, so a refusal shows only as JNI_FALSE. The number is spent even
    // then, and a second close cannot reach this handle through it.
    return ClosePrinter(printer) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jstring JNICALL Java_com_velmora_printer_win32_Win32Spooler_GetPrinter(JNIEnv* env, jclass, jint handle) {
    return RunNative<jstring>(env, "Unexpected error occurred in GetPrinter!", nullptr, [&]() -> jstring {
        const SpoolerBuffer info =
            FetchPrinterInfo(PrinterFor(handle), Win32Failure("Failed to get printer info (Win32 error %lu)"));
        PrinterXMLBuilder xml;
        // The record's strings point into the buffer of info, which must therefore live until
        // AppendPrinter is done.
        xml.AppendPrinter(*info.Records<PRINTER_INFO_2W>());
        return NewJavaString(env, xml.GetXML());
    });
}

JNIEXPORT void JNICALL Java_com_velmora_printer_win32_Win32Spooler_PausePrinter(JNIEnv* env, jclass, jint handle) {
    RunNative(env, "Unexpected error occurred in PausePrinter!",
              [&] { ControlPrinter(handle, PRINTER_CONTROL_PAUSE, "Failed to pause the printer (Win32 error %lu)"); });
}

JNIEXPORT void JNICALL Java_com_velmora_printer_win32_Win32Spooler_ResumePrinter(JNIEnv* env, jclass, jint handle) {
    RunNative(env, "Unexpected error occurred in ResumePrinter!", [&] {
        ControlPrinter(handle, PRINTER_CONTROL_RESUME, "Failed to resume the printer (Win32 error %lu)");
    });
}

JNIEXPORT void JNICALL Java_com_velmora_printer_win32_Win32Spooler_PurgePrinter(JNIEnv* env, jclass, jint handle) {
    // Purge deletes the jobs in the queue, while pause and resume leave them there.
    RunNative(env, "Unexpected error occurred in PurgePrinter!",
              [&] { ControlPrinter(handle, PRINTER_CONTROL_PURGE, "Failed to purge print jobs (Win32 error %lu)"); });
}

}  // extern "C"
