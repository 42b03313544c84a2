/*
 * Checks a catalog's bytes against a detached Ed25519 signature using OpenSSL. The key is parsed
 * and its kind confirmed first, then the signature text is decoded, and only then are the bytes
 * verified; the first step that fails ends the call with its own message. Nothing is kept between
 * calls.
 */
#include "engine/catalog/CatalogSignature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "engine/catalog/Digest.h"
#include "engine/crypto/Handles.h"

namespace engine {
namespace {

// Only the end is trimmed, so leading white space still reaches FromHex and makes the signature
// malformed.
std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

Outcome<void> VerifyCatalogSignature(std::string_view publicKeyPem, std::string_view catalogBytes,
                                     std::string_view signatureText) {
  if (publicKeyPem.empty()) return Outcome<void>::Fail("no catalog public key is configured");

  // The BIO reads the caller's memory in place, so publicKeyPem has to stay alive until the key is
  // parsed.
  crypto::BioHandle bio(BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())));
  crypto::KeyHandle key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key) return Outcome<void>::Fail("the catalog public key is not a readable PEM public key");
  if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
    return Outcome<void>::Fail("the catalog public key is not an Ed25519 key");

  auto signature = FromHex(TrimEnd(signatureText));
  // Two digits make one byte, so 128 digits give the 64 bytes of an Ed25519 signature.
  if (!signature || signature.Value().size() != 64)
    return Outcome<void>::Fail("the catalog signature is malformed (expected 128 hexadecimal digits)");

  crypto::DigestContextHandle ctx(EVP_MD_CTX_new());
  // The digest argument is null because Ed25519 does its own hashing; OpenSSL also wants the whole
  // message in one call, hence no update steps.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return Outcome<void>::Fail("cannot start the catalog signature check");
  const auto& sig = signature.Value();
  int rc = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                            reinterpret_cast<const unsigned char*>(catalogBytes.data()), catalogBytes.size());
  // A mismatch gives 0 and other errors may give a negative value, so only 1 counts as a match.
  if (rc != 1) return Outcome<void>::Fail("the catalog signature does not match the catalog");
  return Outcome<void>::Ok();
}

}  // namespace engine
