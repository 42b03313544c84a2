#pragma once
// A throw-away TLS identity for the loopback server: a fresh P-256 key and a self-signed
// certificate for "localhost" and 127.0.0.1, made at start-up. The certificate doubles as its own
// certificate authority, so a client trusts the server by using the written certificate file as
// its CA bundle. The private key stays in memory; it is never written anywhere.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>

namespace testserver {

struct SelfSignedCertificate {
  struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };
  struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
  };
  std::unique_ptr<EVP_PKEY, KeyFree> key;
  std::unique_ptr<X509, CertFree> certificate;

  // Throws std::runtime_error when OpenSSL fails.
  static SelfSignedCertificate Generate();
  // Writes the certificate as PEM (through a new file renamed into place). Throws on failure.
  void WriteCertificate(const std::filesystem::path& path) const;
};

}  // namespace testserver
