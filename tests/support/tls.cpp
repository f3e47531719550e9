#include "tests/support/tls.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace larkspire::testsupport {

namespace {

// These deleters let unique_ptr free keys and certificates on every path, including when check
// throws midway.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key make_key() {
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    return key;
}

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    // The context names issuer and subject so that the "hash" and "keyid" values can be computed
    // from their keys.
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    // X509_add_ext stores its own copy, so the extension is freed here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Cert make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, bool ca,
               long serial) {
    Cert cert(X509_new());
    // Version value 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago until 30 days on (60*60*24*30 = 2,592,000 seconds).
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 30);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn),
                               -1, -1, 0);
    // With no issuer the certificate is self-signed: its own subject becomes the issuer name and
    // its own key signs it.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (ca) {
        add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        add_ext(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        add_ext(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        add_ext(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        add_ext(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // keyid is taken from the signer's subject key identifier, which the CA carries through
        // its "hash" extension.
        add_ext(cert.get(), signer, NID_authority_key_identifier, "keyid");
    }
    check(X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) > 0, "sign");
    return cert;
}

void write_cert(const std::filesystem::path& path, X509* cert) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr, "write");
    PEM_write_X509(f, cert);
    std::fclose(f);
}

void write_key(const std::filesystem::path& path, EVP_PKEY* key) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr, "write");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

// Removes the certificate folders when the process ends.
struct Folders {
    std::vector<std::filesystem::path> paths;
    ~Folders() {
        std::error_code ec;
        for (const auto& p : paths) std::filesystem::remove_all(p, ec);
    }
};

TestCertificates make_set(const std::string& tag) {
    // A static, so its destructor runs at process exit and removes every folder from both sets.
    static Folders folders;
    char tmpl[] = "/tmp/larkspire-tls-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    check(dir != nullptr, "folder");
    const std::filesystem::path base(dir);
    folders.paths.push_back(base);
    Key ca_key = make_key();
    // The tag gives the trusted and untrusted CAs distinct subject names; the CA gets serial 1 and
    // the server serial 2.
    Cert ca = make_cert(ca_key.get(), ("Larkspire Test CA " + tag).c_str(), nullptr, nullptr, true, 1);
    Key server_key = make_key();
    Cert server = make_cert(server_key.get(), "localhost", ca.get(), ca_key.get(), false, 2);
    TestCertificates out{base / "ca.pem", base / "server.pem", base / "server.key"};
    write_cert(out.ca_cert, ca.get());
    write_cert(out.server_cert, server.get());
    write_key(out.server_key, server_key.get());
    return out;
}

}  // namespace

const TestCertificates& test_certificates() {
    static const TestCertificates certs = make_set("trusted");
    return certs;
}

const TestCertificates& untrusted_certificates() {
    static const TestCertificates certs = make_set("untrusted");
    return certs;
}

}  // namespace larkspire::testsupport
