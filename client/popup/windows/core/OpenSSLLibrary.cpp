#include "OpenSSLLibrary.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <mutex>

namespace {
std::once_flag initOnce;
std::atomic<bool> initialized{false};
}  // namespace

void OpenSSLLibrary::Initialize() {
    // OpenSSL 3 keeps its own state thread-safe; no locking callbacks are needed.
    std::call_once(initOnce, [] {
        SSL_library_init();
        SSL_load_error_strings();
        initialized = true;
    });
}

bool OpenSSLLibrary::IsInitialized() { return initialized; }
