#include "OpenSSLSession.h"

#include "OpenSSLSocket.h"

void OpenSSLSession::Offer(OpenSSLSocket& socket) {
    if (!session_) return;
    if (peerKey_ != socket.PeerKey()) {
        Drop();
        return;
    }
    if (SSL_set_session(socket.Handle(), session_) != 1) socket.ReportError(0, "SSL_set_session");
}

void OpenSSLSession::Keep(OpenSSLSocket& socket) {
    if (session_ || !socket.Handle()) return;
    SSL_SESSION* session = SSL_get1_session(socket.Handle());
    if (!session) return;
    // Under TLS 1.3 the session arrives after the handshake; one that cannot be
    // resumed is not worth keeping for the connector's whole life.
    if (!SSL_SESSION_is_resumable(session)) {
        SSL_SESSION_free(session);
        return;
    }
    session_ = session;
    peerKey_ = socket.PeerKey();
}

void OpenSSLSession::Drop() {
    if (session_) SSL_SESSION_free(session_);
    session_ = nullptr;
    peerKey_.clear();
}
