/*
 * Builds the SSL_CTX that a connector's TLS connections share and fills its trust store. Create
 * comes before SetVerify, which fails without a context; it also clears trustLoaded_, so a
 * recreated context has to load its authorities again. SetVerify leaves its outcome in
 * trustLoaded_, which OpenSSLSocket::Attach checks before it makes a TLS object.
 */
#include "OpenSSLContext.h"

#include "ClientLogger.h"

#include <windows.h>
#include <wincrypt.h>

#include <openssl/x509.h>

#include <cstdio>

OpenSSLContext::~OpenSSLContext() {
    if (context_) SSL_CTX_free(context_);
}

bool OpenSSLContext::Create() {
    if (context_) {
        SSL_CTX_free(context_);
        context_ = nullptr;
    }
    trustLoaded_ = false;
    context_ = SSL_CTX_new(TLS_client_method());
    if (!context_) return false;
    // TLS 1.0 and 1.1 are obsolete and refused by current servers.
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    ApplyOptions();
    return true;
}

void OpenSSLContext::ApplyOptions() {
    if (context_) SSL_CTX_set_options(context_, kOptions);
}

bool OpenSSLContext::SetVerify(const char* caFile) {
    if (!context_) return false;
    // The handshake does not stop on a bad certificate: VerifyPeer decides before
    // anything is written, from the verification result.
    SSL_CTX_set_verify(context_, SSL_VERIFY_NONE, nullptr);
    if (caFile && *caFile) {
        trustLoaded_ = SSL_CTX_load_verify_locations(context_, caFile, nullptr) == 1;
        if (!trustLoaded_) {
            char line[512];
            snprintf(line, sizeof line, "Failed to load certificate authorities from %s", caFile);
            logger_->WriteErrorLine(line);
        }
    } else {
        trustLoaded_ = LoadSystemStore();
        if (!trustLoaded_) logger_->WriteErrorLine("Failed to load the system certificate store");
    }
    return trustLoaded_;
}

bool OpenSSLContext::LoadSystemStore() {
    HCERTSTORE store = CertOpenSystemStoreA(0, "ROOT");
    if (!store) return false;
    // The store is borrowed from the context, which goes on owning it, so it is not freed here.
    X509_STORE* trust = SSL_CTX_get_cert_store(context_);
    PCCERT_CONTEXT certificate = nullptr;
    // Each call frees the certificate passed in, so the loop frees none itself and holds none when
    // it ends.
    while ((certificate = CertEnumCertificatesInStore(store, certificate)) != nullptr) {
        const unsigned char* encoded = certificate->pbCertEncoded;
        X509* x509 = d2i_X509(nullptr, &encoded, static_cast<long>(certificate->cbCertEncoded));
        // A root that does not parse is skipped. The store takes its own reference, so this one is
        // released.
        if (x509) {
            X509_STORE_add_cert(trust, x509);
            X509_free(x509);
        }
    }
    CertCloseStore(store, 0);
    return true;
}
