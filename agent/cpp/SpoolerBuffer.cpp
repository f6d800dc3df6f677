/*
 * Turns a failed nothrow allocation into a NativeFailure, so callers never get null.
 */
#include "SpoolerBuffer.h"

namespace agent {

std::unique_ptr<BYTE[]> AllocateSpoolerBytes(DWORD size) {
    std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[size]);
    if (!bytes) throw NativeFailure::Format(80, "Out of memory!");
    return bytes;
}

}  // namespace agent
