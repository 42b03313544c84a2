#include "Package/PathHash.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

#include "Utility/Hash.h"

namespace Wrenfel::Package::detail {

namespace {

// Every read of the store hashes a path, so the digest and its context are made once per thread
// and reused: a fresh context per call costs about three times the digest itself.
class Sha1 {
public:
  Sha1() : md_(EVP_MD_fetch(nullptr, "SHA1", nullptr)), ctx_(EVP_MD_CTX_new()) {
    if (!md_ || !ctx_) throw std::runtime_error("SHA-1 is not available");
  }
  ~Sha1() {
    EVP_MD_CTX_free(ctx_);
    EVP_MD_free(md_);
  }
  Sha1(const Sha1&) = delete;
  Sha1& operator=(const Sha1&) = delete;

  void Digest(std::string_view a, std::string_view b, unsigned char out[20]) {
    unsigned int size = 0;
    if (EVP_DigestInit_ex2(ctx_, md_, nullptr) != 1 || EVP_DigestUpdate(ctx_, a.data(), a.size()) != 1 ||
        EVP_DigestUpdate(ctx_, b.data(), b.size()) != 1 || EVP_DigestFinal_ex(ctx_, out, &size) != 1 ||
        size != 20)
      throw std::runtime_error("SHA-1 digest failed");
  }

private:
  EVP_MD* md_;
  EVP_MD_CTX* ctx_;
};

Sha1& ThreadSha1() {
  thread_local Sha1 sha1;
  return sha1;
}

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

std::string HashPath(std::string_view path, std::string_view salt, bool split) {
  if (salt.empty()) return std::string(path);

  unsigned char digest[20];
  if (path.find('\\') == std::string_view::npos) {
    ThreadSha1().Digest(path, salt, digest);
  } else {
    std::string slashed(path);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    ThreadSha1().Digest(slashed, salt, digest);
  }

  std::string hex(split ? 42 : 40, '/');
  size_t at = 0;
  for (int i = 0; i < 20; ++i) {
    hex[at++] = kHexDigits[digest[i] >> 4];
    if (split && i < 2) ++at;  // leave the "/" after d0 and after d2 in place
    hex[at++] = kHexDigits[digest[i] & 0xf];
  }
  return hex;
}

std::string MakeHashSalt(std::string_view saltPrefix, std::string_view appVersion) {
  std::string text;
  text.reserve(saltPrefix.size() + appVersion.size());
  text.append(saltPrefix).append(appVersion);
  return Hash::MD5Sum(text);
}

}  // namespace Wrenfel::Package::detail
