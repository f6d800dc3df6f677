// Puts a test CA into the current user's "Root" store of the Wine prefix, or takes it out
// again, so that a test can fetch from a server whose certificate that CA issued.
//
//   trust-test-ca add CA.pem             adds the CA
//   trust-test-ca verify LEAF.pem HOST   checks that LEAF's chain verifies for HOST as a
//                                        TLS server (run it as a process of its own after
//                                        add: Wine's chain engine does not see a root
//                                        added by the same process)
//   trust-test-ca remove CA.pem          removes the CA (exit 0 also when absent)
//
// Exit 1 with a message on stderr when a step fails.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "trust-test-ca: %s (error %lu)\n", what, GetLastError());
    return 1;
}

// The DER bytes of the first certificate in a PEM file.
std::vector<BYTE> ReadPem(const char* path) {
    std::ifstream file(path, std::ios::binary);
    const std::string pem((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    DWORD size = 0;
    if (pem.empty() || !CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                             nullptr, &size, nullptr, nullptr))
        return {};
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                              &size, nullptr, nullptr))
        return {};
    der.resize(size);
    return der;
}

class Store {
public:
    // The registry part of the store itself (Wine's system "Root" store drops deletions
    // made through it).
    Store()
        : store_(CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root")) {}
    ~Store() {
        if (store_) CertCloseStore(store_, 0);
    }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    HCERTSTORE Get() const { return store_; }

private:
    HCERTSTORE store_;
};

// Whether the leaf's chain ends in a trusted root and the SSL policy accepts it for the
// host. Wine makes no revocation check and reports it as unknown: that alone is no
// failure here.
bool Verifies(const std::vector<BYTE>& leafDer, const char* host) {
    PCCERT_CONTEXT leaf = CertCreateCertificateContext(X509_ASN_ENCODING, leafDer.data(),
                                                       static_cast<DWORD>(leafDer.size()));
    if (!leaf) return false;
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    bool ok = false;
    if (CertGetCertificateChain(nullptr, leaf, nullptr, nullptr, &para, 0, nullptr, &chain)) {
        const DWORD ignored = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
        const DWORD status = chain->TrustStatus.dwErrorStatus & ~ignored;
        if (status != CERT_TRUST_NO_ERROR) std::fprintf(stderr, "trust-test-ca: chain status 0x%lx\n", status);
        std::wstring name;
        for (const char* c = host; *c; ++c) name += static_cast<wchar_t>(*c);
        HTTPSPolicyCallbackData https{};
        https.cbStruct = sizeof https;
        https.dwAuthType = AUTHTYPE_SERVER;
        https.pwszServerName = &name[0];
        CERT_CHAIN_POLICY_PARA policyPara{};
        policyPara.cbSize = sizeof policyPara;
        policyPara.pvExtraPolicyPara = &https;
        CERT_CHAIN_POLICY_STATUS policy{};
        policy.cbSize = sizeof policy;
        const bool policyOk = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policyPara, &policy) &&
                              policy.dwError == 0;
        if (!policyOk) std::fprintf(stderr, "trust-test-ca: SSL policy error 0x%lx\n", policy.dwError);
        ok = status == CERT_TRUST_NO_ERROR && policyOk;
        CertFreeCertificateChain(chain);
    }
    CertFreeCertificateContext(leaf);
    return ok;
}

int Add(const char* caPath) {
    const std::vector<BYTE> ca = ReadPem(caPath);
    if (ca.empty()) return Fail("cannot read the CA");
    const Store root;
    if (!root.Get()) return Fail("cannot open the current user's Root store");
    if (!CertAddEncodedCertificateToStore(root.Get(), X509_ASN_ENCODING, ca.data(), static_cast<DWORD>(ca.size()),
                                          CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
        return Fail("cannot add the CA");
    return 0;
}

int Verify(const char* leafPath, const char* host) {
    const std::vector<BYTE> leaf = ReadPem(leafPath);
    if (leaf.empty()) return Fail("cannot read the server certificate");
    if (!Verifies(leaf, host)) return Fail("the server certificate does not verify with the CAs in the store");
    return 0;
}

int Remove(const char* caPath) {
    const std::vector<BYTE> ca = ReadPem(caPath);
    if (ca.empty()) return Fail("cannot read the CA");
    BYTE hash[20];
    DWORD size = sizeof hash;
    if (!CryptHashCertificate(0, CALG_SHA1, 0, ca.data(), static_cast<DWORD>(ca.size()), hash, &size))
        return Fail("cannot hash the CA");
    CRYPT_HASH_BLOB thumbprint{size, hash};
    const Store root;
    if (!root.Get()) return Fail("cannot open the current user's Root store");
    for (;;) {
        PCCERT_CONTEXT found = CertFindCertificateInStore(root.Get(), X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH,
                                                          &thumbprint, nullptr);
        if (!found) return 0;
        if (!CertDeleteCertificateFromStore(found)) return Fail("cannot remove the CA");  // frees `found`
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "add" && argc == 3) return Add(argv[2]);
    if (command == "verify" && argc == 4) return Verify(argv[2], argv[3]);
    if (command == "remove" && argc == 3) return Remove(argv[2]);
    std::fprintf(stderr, "usage: trust-test-ca add CA.pem | verify LEAF.pem HOST | remove CA.pem\n");
    return 2;
}
