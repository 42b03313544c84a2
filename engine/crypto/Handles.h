#pragma once
// Owning handles of OpenSSL objects, each freed by its own free function. The header names the
// types only by their declarations, so that users of the handles that never call OpenSSL need no
// OpenSSL header; code that does call OpenSSL includes its headers and passes handle.get().
#include <memory>

struct bio_st;             // BIO
struct evp_md_ctx_st;      // EVP_MD_CTX
struct evp_pkey_st;        // EVP_PKEY
struct evp_pkey_ctx_st;    // EVP_PKEY_CTX
struct evp_cipher_ctx_st;  // EVP_CIPHER_CTX
struct x509_st;            // X509

namespace engine::crypto {

struct OpenSslFree {
  void operator()(bio_st* bio) const;
  void operator()(evp_md_ctx_st* context) const;
  void operator()(evp_pkey_st* key) const;
  void operator()(evp_pkey_ctx_st* context) const;
  void operator()(evp_cipher_ctx_st* context) const;
  void operator()(x509_st* certificate) const;
};

using BioHandle = std::unique_ptr<bio_st, OpenSslFree>;
using DigestContextHandle = std::unique_ptr<evp_md_ctx_st, OpenSslFree>;
using KeyHandle = std::unique_ptr<evp_pkey_st, OpenSslFree>;
using KeyContextHandle = std::unique_ptr<evp_pkey_ctx_st, OpenSslFree>;
using CipherContextHandle = std::unique_ptr<evp_cipher_ctx_st, OpenSslFree>;
using CertificateHandle = std::unique_ptr<x509_st, OpenSslFree>;

}  // namespace engine::crypto
