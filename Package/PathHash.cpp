#include "Package/PathHash.h"

// The SHA-1 block functions are used on purpose (see Sha1 below).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "Utility/Hash.h"

namespace Wrenfel::Package::detail {

namespace {

// Every read of the store hashes a short text (a path and the salt, one or two blocks), so the
// fixed cost per digest counts more than the hashing itself. OpenSSL 3's digest API allocates
// and frees a provider context at every initialisation, which costs as much as the digest of a
// path; its SHA-1 block functions, deprecated but kept through 3.x, have no such cost. Where they
// are compiled out, a context initialised once is copied for each digest instead.
#if !defined(OPENSSL_NO_DEPRECATED_3_0)
class Sha1 {
 public:
  void Digest(const void* data, size_t size, unsigned char out[20]) {
    SHA_CTX ctx;
    if (SHA1_Init(&ctx) != 1 || SHA1_Update(&ctx, data, size) != 1 || SHA1_Final(out, &ctx) != 1)
      throw std::runtime_error("SHA-1 digest failed");
  }
};
#else
class Sha1 {
 public:
  Sha1() : md_(EVP_MD_fetch(nullptr, "SHA1", nullptr)), initial_(EVP_MD_CTX_new()), ctx_(EVP_MD_CTX_new()) {
    if (!md_ || !initial_ || !ctx_ || EVP_DigestInit_ex2(initial_, md_, nullptr) != 1)
      throw std::runtime_error("SHA-1 is not available");
  }
  ~Sha1() {
    EVP_MD_CTX_free(ctx_);
    EVP_MD_CTX_free(initial_);
    EVP_MD_free(md_);
  }
  Sha1(const Sha1&) = delete;
  Sha1& operator=(const Sha1&) = delete;

  void Digest(const void* data, size_t size, unsigned char out[20]) {
    unsigned int length = 0;
    if (EVP_MD_CTX_copy_ex(ctx_, initial_) != 1 || EVP_DigestUpdate(ctx_, data, size) != 1 ||
        EVP_DigestFinal_ex(ctx_, out, &length) != 1 || length != 20)
      throw std::runtime_error("SHA-1 digest failed");
  }

 private:
  EVP_MD* md_;
  EVP_MD_CTX* initial_;
  EVP_MD_CTX* ctx_;
};
#endif

Sha1& ThreadSha1() {
  thread_local Sha1 sha1;
  return sha1;
}

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

std::string HashPath(std::string_view path, std::string_view salt, bool split) {
  if (salt.empty()) return std::string(path);

  // Path (back-slashes made "/") and salt side by side, in one digest update; on the stack for
  // every path of a sane length.
  char local[256];
  std::string large;
  const size_t size = path.size() + salt.size();
  char* text = local;
  if (size > sizeof local) {
    large.resize(size);
    text = large.data();
  }
  std::memcpy(text, path.data(), path.size());
  if (std::memchr(text, '\\', path.size())) std::replace(text, text + path.size(), '\\', '/');
  std::memcpy(text + path.size(), salt.data(), salt.size());
  unsigned char digest[20];
  ThreadSha1().Digest(text, size, digest);

  char hex[42];
  char* out = hex;
  for (int i = 0; i < 20; ++i) {
    *out++ = kHexDigits[digest[i] >> 4];
    if (split && i < 2) *out++ = '/';  // d0 "/" d1 d2 "/" d3 ...
    *out++ = kHexDigits[digest[i] & 0xf];
  }
  return std::string(hex, static_cast<size_t>(out - hex));
}

std::string MakeHashSalt(std::string_view saltPrefix, std::string_view appVersion) {
  std::string text;
  text.reserve(saltPrefix.size() + appVersion.size());
  text.append(saltPrefix).append(appVersion);
  return Hash::MD5Sum(text);
}

}  // namespace Wrenfel::Package::detail
