/*
 * Creates Ed25519 key pairs as PEM text and signs catalog bytes with such a private key. OpenSSL
 * objects are held in handles, so the early returns on failure need no cleanup of their own. The
 * private text that key generation returns can be passed straight to signing.
 */
#include "tools/catalog/CatalogSigner.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "engine/catalog/Digest.h"
#include "engine/crypto/Handles.h"

namespace catalogtool {
namespace {

using engine::crypto::BioHandle;
using engine::crypto::DigestContextHandle;
using engine::crypto::KeyContextHandle;
using engine::crypto::KeyHandle;

// Copies the text out, since the pointer refers to memory that belongs to the BIO and goes away
// with it.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  if (data == nullptr || len < 0) return {};
  return std::string(data, static_cast<size_t>(len));
}

}  // namespace

engine::Outcome<KeyPair> GenerateKeyPair() {
  using Result = engine::Outcome<KeyPair>;
  KeyContextHandle ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
  EVP_PKEY* raw = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
    return Result::Fail("cannot generate an Ed25519 key pair");
  // Takes ownership of the raw pointer at once, before the steps that can return early.
  KeyHandle key(raw);
  BioHandle priv(BIO_new(BIO_s_mem()));
  BioHandle pub(BIO_new(BIO_s_mem()));
  if (!priv || !pub ||
      PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      PEM_write_bio_PUBKEY(pub.get(), key.get()) != 1)
    return Result::Fail("cannot write the Ed25519 key pair");
  return Result::Ok(KeyPair{BioText(priv.get()), BioText(pub.get())});
}

engine::Outcome<std::string> SignCatalog(std::string_view privateKeyPem, std::string_view catalogBytes) {
  using Result = engine::Outcome<std::string>;
  // The BIO reads directly from privateKeyPem without copying it.
  BioHandle bio(BIO_new_mem_buf(privateKeyPem.data(), static_cast<int>(privateKeyPem.size())));
  KeyHandle key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key) return Result::Fail("the signing key is not a readable PEM private key");
  if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
    return Result::Fail("the signing key is not an Ed25519 key");
  DigestContextHandle ctx(EVP_MD_CTX_new());
  unsigned char sig[64];
  size_t sigLen = sizeof sig;
  // The digest argument is null because Ed25519 does its own hashing, and the message must be
  // passed whole in one call. sigLen goes in as the buffer size and comes out as the length
  // written.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig, &sigLen, reinterpret_cast<const unsigned char*>(catalogBytes.data()),
                     catalogBytes.size()) != 1)
    return Result::Fail("cannot sign the catalog");
  return Result::Ok(engine::ToHex(std::string_view(reinterpret_cast<const char*>(sig), sigLen)) + "\n");
}

}  // namespace catalogtool
