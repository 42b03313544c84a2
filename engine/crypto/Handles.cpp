/*
 * Each overload passes its pointer to the OpenSSL free function of that type, so overload
 * resolution picks the right one for every handle.
 */
#include "engine/crypto/Handles.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace engine::crypto {

// Frees this one BIO, not others chained to it.
void OpenSslFree::operator()(bio_st* bio) const { BIO_free(bio); }
void OpenSslFree::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }
// Keys are reference counted: this gives up one reference.
void OpenSslFree::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }
void OpenSslFree::operator()(evp_pkey_ctx_st* context) const { EVP_PKEY_CTX_free(context); }
void OpenSslFree::operator()(evp_cipher_ctx_st* context) const { EVP_CIPHER_CTX_free(context); }
void OpenSslFree::operator()(x509_st* certificate) const { X509_free(certificate); }

}  // namespace engine::crypto
