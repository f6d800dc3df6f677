// Java carries a printer as an int, which cannot hold a 64-bit spooler handle. The
// table hands Java small non-zero numbers and keeps the real handles behind them.
#pragma once

#include <jni.h>
#include <windows.h>

#include <unordered_map>

namespace agent {

class PrinterHandleTable {
public:
    // A new number for an open printer (never 0, not reused while the process lives
    // unless the numbers wrap around).
    jint Add(HANDLE printer);
    // The printer behind a number, or null when the number stands for none.
    HANDLE Find(jint number) const;
    // Removes a number from the table and returns the printer it stood for (or null).
    HANDLE Take(jint number);

private:
    mutable SRWLOCK lock_ = SRWLOCK_INIT;
    std::unordered_map<jint, HANDLE> printers_;
    jint next_ = 1;
};

PrinterHandleTable& OpenPrinters();

// The spooler handle behind a Java printer number; null (which every spooler call
// refuses with ERROR_INVALID_HANDLE) when the number stands for no open printer.
inline HANDLE PrinterFor(jint number) {
    return OpenPrinters().Find(number);
}

}  // namespace agent
