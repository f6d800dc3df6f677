// Owners for the Win32 handles the bridge opens: each closes its handle exactly once,
// at scope exit, whatever path the code takes.
#pragma once

#include <windows.h>
#include <winspool.h>

#include <utility>

namespace agent {

// T{} stands for "holds nothing" (null for the handles below) and is never passed to Close.
// INVALID_HANDLE_VALUE is not T{}: it would count as held, so a caller must test for it before
// handing it over.
template <typename T, auto Close>
class UniqueResource {
public:
    UniqueResource() = default;
    explicit UniqueResource(T value) : value_(value) {}
    // The source is left at T{}, so its destructor closes nothing and the handle keeps a single
    // owner.
    UniqueResource(UniqueResource&& other) noexcept : value_(std::exchange(other.value_, T{})) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) reset(std::exchange(other.value_, T{}));
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    ~UniqueResource() { reset(); }

    T get() const { return value_; }
    explicit operator bool() const { return value_ != T{}; }
    // Hands the value out unclosed; closing it is then the caller's duty.
    T release() { return std::exchange(value_, T{}); }
    void reset(T value = T{}) {
        if (value_ != T{}) Close(value_);
        value_ = value;
    }

private:
    T value_{};
};

using UniqueHandle = UniqueResource<HANDLE, &CloseHandle>;
using UniqueKey = UniqueResource<HKEY, &RegCloseKey>;
using UniqueServiceHandle = UniqueResource<SC_HANDLE, &CloseServiceHandle>;
using UniquePrinter = UniqueResource<HANDLE, &ClosePrinter>;
using UniqueChangeNotification = UniqueResource<HANDLE, &FindClosePrinterChangeNotification>;
using UniqueNotifyInfo = UniqueResource<PPRINTER_NOTIFY_INFO, &FreePrinterNotifyInfo>;

}  // namespace agent
