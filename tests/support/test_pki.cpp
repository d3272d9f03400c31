// A throwaway CA and server certificates, made with OpenSSL's C API into a temp directory.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "tests/support/test_https_server.h"

namespace uainflect::test {
namespace {

// Builds a private certificate chain in memory and writes it out as PEM files that a TLS server
// and client can load by path. The constructor makes the CA first, because its certificate and key
// then sign two server certificates, one for the loopback host and one for a different name. Keys,
// certificates and files are held by smart pointers, so a failed step, which throws through one
// shared helper, releases them. The directory belongs to the object and goes with it, and one
// shared instance serves the whole process.
struct pkey_free {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct x509_free {
    void operator()(X509* x) const { X509_free(x); }
};
struct file_close {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using pkey_ptr = std::unique_ptr<EVP_PKEY, pkey_free>;
using x509_ptr = std::unique_ptr<X509, x509_free>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

pkey_ptr make_key() {
    pkey_ptr key{EVP_EC_gen("P-256")};
    check(key != nullptr, "EVP_EC_gen");
    return key;
}

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The "hash" and "keyid" values are computed from the certificates in this context, so it has
    // to name both issuer and subject.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "X509V3_EXT_conf_nid");
    const int ok = X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so this one is freed here, before the check below can throw.
    X509_EXTENSION_free(ext);
    check(ok == 1, "X509_add_ext");
}

// issuer == nullptr: self-signed CA.
x509_ptr make_cert(EVP_PKEY* key, const char* common_name, long serial, X509* issuer, EVP_PKEY* issuer_key,
                   const char* alt_names) {
    x509_ptr cert{X509_new()};
    check(cert != nullptr, "X509_new");
    // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
    check(X509_set_version(cert.get(), 2) == 1, "X509_set_version");
    check(ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial) == 1, "serial");
    // Valid from an hour ago until seven days ahead, so a small clock difference does not make it
    // not yet valid.
    check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr, "notBefore");
    check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600) != nullptr, "notAfter");
    check(X509_set_pubkey(cert.get(), key) == 1, "X509_set_pubkey");
    X509_NAME* name = X509_get_subject_name(cert.get());
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0) == 1,
          "CN");
    // A self-signed certificate is its own signer, so its subject must be set before it is copied
    // as the issuer name.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1, "issuer");
    // Hashes the public key, which therefore has to be set already.
    add_ext(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (issuer == nullptr) {
        add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        add_ext(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // Copies the subject key identifier of the issuer, which the CA received when it was made.
        add_ext(cert.get(), signer, NID_authority_key_identifier, "keyid");
        add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        add_ext(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        add_ext(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        add_ext(cert.get(), signer, NID_subject_alt_name, alt_names);
    }
    // Comes last because the signature covers every field above. X509_sign returns the signature's
    // length, hence the comparison with zero.
    check(X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

void write_cert(const std::string& path, X509* cert) {
    std::unique_ptr<std::FILE, file_close> f{std::fopen(path.c_str(), "wb")};
    check(f != nullptr, "fopen");
    check(PEM_write_X509(f.get(), cert) == 1, "PEM_write_X509");
}

void write_key(const std::string& path, EVP_PKEY* key) {
    std::unique_ptr<std::FILE, file_close> f{std::fopen(path.c_str(), "wb")};
    check(f != nullptr, "fopen");
    // With no cipher and no passphrase the key is written unencrypted, so it loads without a
    // prompt.
    check(PEM_write_PrivateKey(f.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "PEM_write_PrivateKey");
}

}  // namespace

test_pki::test_pki() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "uainflect-pki-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the path is taken from the string only
    // afterwards.
    check(mkdtemp(tmpl.data()) != nullptr, "mkdtemp");
    dir_ = tmpl;
    ca_file_ = dir_ + "/ca.pem";
    server_cert_ = dir_ + "/server.pem";
    server_key_ = dir_ + "/server-key.pem";
    wrong_cert_ = dir_ + "/wrong.pem";
    wrong_key_ = dir_ + "/wrong-key.pem";

    const pkey_ptr ca_key = make_key();
    const x509_ptr ca = make_cert(ca_key.get(), "ua-inflect test CA", 1, nullptr, nullptr, nullptr);
    const pkey_ptr server_key = make_key();
    const x509_ptr server =
        make_cert(server_key.get(), "127.0.0.1", 2, ca.get(), ca_key.get(), "IP:127.0.0.1,DNS:localhost");
    const pkey_ptr wrong_key = make_key();
    // Signed by the same CA, so only the host name can fail when a client connects to 127.0.0.1.
    const x509_ptr wrong =
        make_cert(wrong_key.get(), "wrong.example", 3, ca.get(), ca_key.get(), "DNS:wrong.example");

    write_cert(ca_file_, ca.get());
    write_cert(server_cert_, server.get());
    write_key(server_key_, server_key.get());
    write_cert(wrong_cert_, wrong.get());
    write_key(wrong_key_, wrong_key.get());
}

test_pki::~test_pki() {
    // With an error code remove_all reports a file system error instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

const test_pki& pki() {
    // Built on the first call, even with several threads calling, and destroyed at normal exit, so
    // the paths stay valid while tests run.
    static const test_pki instance;
    return instance;
}

}  // namespace uainflect::test
