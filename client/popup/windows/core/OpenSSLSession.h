// The TLS session kept from a connector's first verified connection and offered to
// its later connections, so that their handshakes resume.
#pragma once

#include <openssl/ssl.h>

#include <string>

class OpenSSLSocket;

class OpenSSLSession {
public:
    OpenSSLSession() = default;
    virtual ~OpenSSLSession() { Drop(); }

    OpenSSLSession(const OpenSSLSession&) = delete;
    OpenSSLSession& operator=(const OpenSSLSession&) = delete;

    // Offers the kept session when it was made with the same host and port: a resumed
    // session skips the certificate's host check, so it must never reach another host.
    void Offer(OpenSSLSocket& socket);
    // Keeps the socket's session when none is kept yet and it can be resumed.
    void Keep(OpenSSLSocket& socket);

    bool HasSession() const { return session_ != nullptr; }

private:
    void Drop();

    SSL_SESSION* session_ = nullptr;
    std::string peerKey_;
};
