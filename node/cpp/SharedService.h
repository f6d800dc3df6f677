// A service handle that a resource entry and the calls under way on it share: closed when
// the last of them lets go, so that it is never closed while a thread is inside a call on
// it (a given-up control may be held by the service manager long after Terminate or Close).
#pragma once

#include <windows.h>
#include <winsvc.h>

namespace cluster {

class SharedService {
public:
    // Takes `handle` over; null (the handle closed) when memory is short.
    static SharedService* Adopt(SC_HANDLE handle);

    SharedService(const SharedService&) = delete;
    SharedService& operator=(const SharedService&) = delete;

    SC_HANDLE Get() const { return handle_; }
    void AddRef() { InterlockedIncrement(&references_); }
    void Release();

private:
    explicit SharedService(SC_HANDLE handle) : handle_(handle) {}
    ~SharedService() { CloseServiceHandle(handle_); }

    LONG references_ = 1;
    SC_HANDLE handle_;
};

// The handle of a possibly absent shared service (null when none is held).
inline SC_HANDLE HandleOf(const SharedService* service) { return service != nullptr ? service->Get() : nullptr; }

}  // namespace cluster
