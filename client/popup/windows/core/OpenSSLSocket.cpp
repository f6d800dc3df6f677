/*
 * Runs the TLS side of one connection over a TCP socket, with the settings and trust store of the
 * connector's context. The order is Attach, Connect, VerifyPeer, then Write and Read: the
 * handshake can succeed with a bad certificate, and it is VerifyPeer that turns the recorded
 * result into a refusal. ReportError has to follow directly on the failed call, because it reads
 * OpenSSL's error queue. Shutdown ends the connection but keeps the TLS object; Release frees that
 * too.
 */
#include "OpenSSLSocket.h"

#include "ClientLogger.h"
#include "OpenSSLContext.h"
#include "TCPSocket.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <cstdio>

const char* SslErrorText(int code) {
    switch (code) {
    case SSL_ERROR_WANT_READ: return "Want read timing error";
    case SSL_ERROR_WANT_WRITE: return "Want write timing error";
    case SSL_ERROR_WANT_X509_LOOKUP: return "X509 lookup error";
    case SSL_ERROR_SYSCALL: return "SSL I/O error";
    case SSL_ERROR_ZERO_RETURN: return "Connection has been closed";
    case SSL_ERROR_WANT_CONNECT: return "Want connect timing error";
    case SSL_ERROR_WANT_ACCEPT: return "Want accept timing error";
    default: return nullptr;
    }
}

bool OpenSSLSocket::Attach(TCPSocket& socket, const char* host) {
    if (connected_) {
        logger_->WriteErrorLine("Can't attach socket to SSL while connected");
        return false;
    }
    // Shutdown leaves the TLS object and the peer certificate allocated, so those of the previous
    // connection go here.
    FreeConnection();
    // Without a trust store no certificate can be checked: refuse rather than accept any.
    if (!context_->Get() || !context_->HasTrustStore()) {
        logger_->WriteErrorLine("No certificate authorities are loaded for SSL certificate verification");
        return false;
    }
    ssl_ = SSL_new(context_->Get());
    if (!ssl_) return false;
    SSL_set_fd(ssl_, static_cast<int>(socket.Handle()));

    X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
    // This call succeeds only for an IP literal, so it is also the test for one. A DNS name fails
    // here and gets the host name check instead, along with SNI, which does not allow literals.
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host) != 1) {
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, host, 0);
        SSL_set_tlsext_host_name(ssl_, host);
    }
    peerKey_ = std::string(host) + ":" + std::to_string(socket.Port());
    return true;
}

bool OpenSSLSocket::Connect() {
    const int result = SSL_connect(ssl_);
    if (result == 1) {
        connected_ = true;
        return true;
    }
    ReportError(result, "SSL_connect");
    return false;
}

bool OpenSSLSocket::VerifyPeer() {
    if (peerCertificate_) X509_free(peerCertificate_);
    // The get1 call hands over a reference of its own, which the next VerifyPeer or FreeConnection
    // releases.
    peerCertificate_ = SSL_get1_peer_certificate(ssl_);
    if (!peerCertificate_) {
        logger_->WriteErrorLine("No SSL certificate was presented!");
        return false;
    }
    // The result is X509_V_OK also when the peer sent no certificate, so the null check above has
    // to come first.
    const long result = SSL_get_verify_result(ssl_);
    if (result != X509_V_OK) {
        char line[128];
        snprintf(line, sizeof line, "SSL certificate verification failed with error %d", static_cast<int>(result));
        logger_->WriteErrorLine(line);
        return false;
    }
    return true;
}

int OpenSSLSocket::Write(const char* data, int length) { return SSL_write(ssl_, data, length); }

int OpenSSLSocket::Read(char* buffer, int length) { return SSL_read(ssl_, buffer, length); }

bool OpenSSLSocket::ReportError(int result, const char* operation) {
    // SSL_get_error looks at the error queue as well, so it must run before ERR_get_error takes an
    // entry out.
    const int code = SSL_get_error(ssl_, result);
    if (code == SSL_ERROR_NONE) return false;

    char line[2048];
    if (const char* text = SslErrorText(code)) {
        snprintf(line, sizeof line, "Failed to %s: %s", operation, text);
    } else {
        snprintf(line, sizeof line, "Failed to %s: General SSL error %d", operation, code);
    }
    logger_->WriteErrorLine(line);

    if (const unsigned long queued = ERR_get_error()) {
        // Two blanks indent the detail below its message; the size passed on is smaller by the
        // same two.
        char detail[512] = "  ";
        ERR_error_string_n(queued, detail + 2, sizeof detail - 2);
        logger_->WriteErrorLine(detail);
    }
    ERR_clear_error();  // what is left must not be blamed on a later call
    return true;
}

void OpenSSLSocket::Shutdown() {
    if (!connected_ || !ssl_) return;
    // SSL_shutdown answers 0 when our close_notify is sent but the peer's has not arrived; the
    // second call tries to read it.
    if (SSL_shutdown(ssl_) == 0 && SSL_shutdown(ssl_) == 0) {
        SSL_set_shutdown(ssl_, SSL_SENT_SHUTDOWN);
    }
    ERR_clear_error();
    if (SSL_clear(ssl_) != 1) logger_->WriteErrorLine("SSL_clear was not clean");
    connected_ = false;
}

void OpenSSLSocket::Release() {
    if (connected_) Shutdown();
    FreeConnection();
}

void OpenSSLSocket::FreeConnection() {
    if (peerCertificate_) {
        X509_free(peerCertificate_);
        peerCertificate_ = nullptr;
    }
    if (ssl_) {
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
}
