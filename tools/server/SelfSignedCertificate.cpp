/*
 * Builds a self-signed X.509 certificate with OpenSSL and writes it out as PEM. Generate fills in
 * the fields in an order that matters: the public key before the extensions, and the signature
 * last. OpenSSL failures go through Fail, which turns the library's error queue into an exception.
 */
#include "tools/server/SelfSignedCertificate.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "engine/core/Files.h"

namespace testserver {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  // Reports the oldest queued error, usually the root cause, and clears the rest so that a later
  // failure does not show stale text.
  unsigned long code = ERR_get_error();
  char detail[256] = {};
  if (code != 0) ERR_error_string_n(code, detail, sizeof detail);
  ERR_clear_error();
  throw std::runtime_error("certificate: " + what + (code != 0 ? std::string(": ") + detail : std::string()));
}

void AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is passed as both issuer and subject because it signs itself. The "hash" value
  // is computed from the subject's public key, which must therefore be set already.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) Fail(std::string("extension ") + value);
  bool added = X509_add_ext(cert, ext, -1) == 1;
  // X509_add_ext stores a copy, so the extension is freed in either case, and before Fail can
  // throw.
  X509_EXTENSION_free(ext);
  if (!added) Fail(std::string("extension ") + value);
}

}  // namespace

SelfSignedCertificate SelfSignedCertificate::Generate() {
  SelfSignedCertificate out;
  out.key.reset(EVP_EC_gen("P-256"));
  if (!out.key) Fail("key generation");

  out.certificate.reset(X509_new());
  X509* cert = out.certificate.get();
  if (cert == nullptr) Fail("X509_new");
  // The field counts from zero, so 2 means version 3, the one that allows extensions.
  if (X509_set_version(cert, 2) != 1) Fail("version");

  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) Fail("serial");
  serial[0] &= 0x7f;  // a positive serial number
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  bool serialSet = bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
  BN_free(bn);
  if (!serialSet) Fail("serial");

  // Valid from an hour ago, for tolerance of clock steps, for thirty days.
  if (X509_gmtime_adj(X509_getm_notBefore(cert), -3600) == nullptr) Fail("validity");
  // Counted from now, not from notBefore, so the whole span is thirty days and one hour.
  if (X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600) == nullptr) Fail("validity");

  // Points into the certificate, which keeps ownership; adding the entry changes the subject in
  // place.
  X509_NAME* name = X509_get_subject_name(cert);
  if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0) != 1) {
    Fail("subject");
  }
  if (X509_set_issuer_name(cert, name) != 1) Fail("issuer");
  if (X509_set_pubkey(cert, out.key.get()) != 1) Fail("public key");

  AddExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
  AddExtension(cert, NID_ext_key_usage, "serverAuth");
  AddExtension(cert, NID_subject_key_identifier, "hash");
  AddExtension(cert, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");

  // The signature covers all fields above, so nothing may be changed after it. The call returns
  // the signature's size, or zero on failure.
  if (X509_sign(cert, out.key.get(), EVP_sha256()) == 0) Fail("signing");
  return out;
}

void SelfSignedCertificate::WriteCertificate(const std::filesystem::path& path) const {
  // text will point into this buffer, so it has to live until the file is written.
  engine::crypto::BioHandle pem(BIO_new(BIO_s_mem()));
  char* text = nullptr;
  long size = 0;
  if (!pem || PEM_write_bio_X509(pem.get(), certificate.get()) != 1 ||
      (size = BIO_get_mem_data(pem.get(), &text)) <= 0 || text == nullptr)
    Fail("writing the PEM text");
  try {
    engine::WriteFileAtomic(path, std::string_view(text, static_cast<size_t>(size)));
  } catch (const std::filesystem::filesystem_error& e) {
    throw std::runtime_error("certificate: cannot write " + path.string() + ": " + e.code().message());
  }
}

}  // namespace testserver
