/*
 * Generates an EC key, builds a certificate signed by that same key, and writes both as PEM files.
 * The smart pointers free the OpenSSL objects when fail throws midway. Signing has to come after
 * the last field and extension is set, because the signature covers them. The key file is written
 * first, so a failure on the certificate file leaves the new key on disk.
 */
#include "sandbox_tls.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// The free function is a template argument, so the deleter carries no state.
template <class T, void (*Free)(T *)>
struct Deleter {
  void operator()(T *p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Ext = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

void fail(const char *what) { throw std::runtime_error(std::string("self-signed certificate: ") + what); }

void add_extension(X509 *cert, int nid, const char *value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Issuer and subject are the same certificate because it signs itself.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  Ext ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  // X509_add_ext stores a copy, so ext still frees its own; -1 appends at the end.
  if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) fail("extension");
}

void write_pem(const std::string &path, const std::function<int(FILE *)> &write) {
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) fail(("cannot write " + path).c_str());
  const int ok = write(file);
  // Closed before the result is checked, so a failed write does not leak the handle.
  std::fclose(file);
  if (ok != 1) fail(("cannot write " + path).c_str());
}

}  // namespace

void write_self_signed_certificate(const std::string &cert_path, const std::string &key_path,
                                   const std::string &common_name) {
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) fail("key generation");
  Cert cert(X509_new());
  if (!cert) fail("certificate");
  // Versions count from zero: 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(std::time(nullptr)));
  // Starting an hour back lets a client whose clock runs slightly behind accept it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  // This pointer belongs to the certificate and must not be freed here.
  X509_NAME *name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char *>("Tarvello Sandbox"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char *>(common_name.c_str()), -1, -1, 0);
  // Copies the name, so both entries must be in place first for issuer and subject to match.
  X509_set_issuer_name(cert.get(), name);
  add_extension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  // X509_sign returns the signature's size, not 1, so only zero means failure.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) fail("signing");
  write_pem(key_path, [&](FILE *f) {
    // No cipher and no passphrase: the key is stored unencrypted.
    return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  write_pem(cert_path, [&](FILE *f) { return PEM_write_X509(f, cert.get()); });
}
