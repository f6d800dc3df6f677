/*
 * Creates the counted handle wrapper with its creator's reference, and deletes it, closing the
 * handle, on the last Release.
 */
#include "SharedService.h"

#include <new>

namespace cluster {

SharedService* SharedService::Adopt(SC_HANDLE handle) {
    auto* shared = new (std::nothrow) SharedService(handle);
    if (shared == nullptr) CloseServiceHandle(handle);
    return shared;
}

void SharedService::Release() {
    if (InterlockedDecrement(&references_) == 0) delete this;
}

}  // namespace cluster
