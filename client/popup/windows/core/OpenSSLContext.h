// The TLS client context of one connector: protocol versions, options and the trust
// store against which server certificates are verified.
#pragma once

#include <openssl/ssl.h>

class ClientLogger;

class OpenSSLContext {
public:
    // Set on the context before every handshake. Many HTTP/1.0 servers end a reply by
    // closing TCP without a close_notify: that end of stream is the end of the reply,
    // not a failed read, and it must not cost the session kept for resumption.
    static constexpr uint64_t kOptions = SSL_OP_ALL | SSL_OP_NO_TICKET | SSL_OP_IGNORE_UNEXPECTED_EOF;

    explicit OpenSSLContext(ClientLogger* logger) : logger_(logger) {}
    virtual ~OpenSSLContext();

    OpenSSLContext(const OpenSSLContext&) = delete;
    OpenSSLContext& operator=(const OpenSSLContext&) = delete;

    // Frees a previous context and creates a TLS client context (TLS 1.2 at least).
    bool Create();
    // Loads the trust store: the certificate authorities of `caFile` when one is named,
    // otherwise the system's root store. Answers false (and every later connection
    // fails) when it cannot be loaded.
    bool SetVerify(const char* caFile = nullptr);
    void ApplyOptions();

    SSL_CTX* Get() const { return context_; }
    bool HasTrustStore() const { return trustLoaded_; }

private:
    bool LoadSystemStore();

    ClientLogger* logger_;
    SSL_CTX* context_ = nullptr;
    bool trustLoaded_ = false;
};
