// The TLS layer of one connection over a TCPSocket: handshake, the check of the
// server's certificate, reads and writes, and the log texts of TLS failures.
#pragma once

#include <openssl/ssl.h>

#include <string>

class ClientLogger;
class OpenSSLContext;
class TCPSocket;

// The text for an SSL_get_error code, or null for codes outside the table.
const char* SslErrorText(int code);

class OpenSSLSocket {
public:
    OpenSSLSocket(OpenSSLContext* context, ClientLogger* logger) : context_(context), logger_(logger) {}
    virtual ~OpenSSLSocket() { Release(); }

    OpenSSLSocket(const OpenSSLSocket&) = delete;
    OpenSSLSocket& operator=(const OpenSSLSocket&) = delete;

    // A new TLS object on the socket's connection; the server certificate must name
    // `host` (or, for an IP literal, carry that address).
    bool Attach(TCPSocket& socket, const char* host);
    bool Connect();
    bool VerifyPeer();
    int Write(const char* data, int length);
    int Read(char* buffer, int length);
    bool ReportError(int result, const char* operation);
    void Shutdown();
    void Release();

    bool IsConnected() const { return connected_; }
    SSL* Handle() const { return ssl_; }
    // Host and port of the current connection: a kept session is offered only there.
    const std::string& PeerKey() const { return peerKey_; }

private:
    void FreeConnection();  // the TLS object and peer certificate

    OpenSSLContext* context_;
    bool connected_ = false;
    SSL* ssl_ = nullptr;
    X509* peerCertificate_ = nullptr;
    ClientLogger* logger_;
    std::string peerKey_;
};
