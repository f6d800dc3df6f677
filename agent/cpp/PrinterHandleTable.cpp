/*
 * Maps int numbers to spooler handles under a reader-writer lock: lookups share it, while adding
 * and removing hold it alone.
 */
#include "PrinterHandleTable.h"

#include "Locks.h"

#include <climits>
#include <stdexcept>

namespace agent {

jint PrinterHandleTable::Add(HANDLE printer) {
    ExclusiveLock guard(lock_);
    if (printers_.size() >= static_cast<size_t>(INT_MAX)) throw std::length_error("too many open printers");
    // Numbers run from 1 to INT_MAX, and the size check above leaves at least one free, so the
    // search ends.
    jint number = next_;
    while (printers_.count(number) != 0) number = number == INT_MAX ? 1 : number + 1;
    printers_.emplace(number, printer);
    next_ = number == INT_MAX ? 1 : number + 1;
    return number;
}

HANDLE PrinterHandleTable::Find(jint number) const {
    SharedLock guard(lock_);
    const auto found = printers_.find(number);
    return found == printers_.end() ? nullptr : found->second;
}

// Lookup and removal share one hold, so of two threads taking the same number only one gets the
// handle.
HANDLE PrinterHandleTable::Take(jint number) {
    ExclusiveLock guard(lock_);
    const auto found = printers_.find(number);
    if (found == printers_.end()) return nullptr;
    const HANDLE printer = found->second;
    printers_.erase(found);
    return printer;
}

PrinterHandleTable& OpenPrinters() {
    static PrinterHandleTable table;
    return table;
}

}  // namespace agent
