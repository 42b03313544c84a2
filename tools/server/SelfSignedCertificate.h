#pragma once
// A throw-away TLS identity for the loopback server: a fresh P-256 key and a self-signed
// certificate for "localhost" and 127.0.0.1, made at start-up. The certificate doubles as its own
// certificate authority, so a client trusts the server by using the written certificate file as
// its CA bundle. The private key stays in memory; it is never written anywhere.
#include <filesystem>

#include "engine/crypto/Handles.h"

namespace testserver {

struct SelfSignedCertificate {
  engine::crypto::KeyHandle key;
  engine::crypto::CertificateHandle certificate;

  // Throws std::runtime_error when OpenSSL fails.
  static SelfSignedCertificate Generate();
  // Writes the certificate as PEM (through a new file renamed into place). Throws on failure.
  void WriteCertificate(const std::filesystem::path& path) const;
};

}  // namespace testserver
