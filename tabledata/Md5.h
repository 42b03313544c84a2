#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <span>
#include <string>

namespace quillet {

// Incremental MD5 written as 32 lower-case hexadecimal digits.
class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void Update(std::span<const uint8_t> bytes);
  std::string FinishHex();

 private:
  EVP_MD_CTX* context_;
};

}  // namespace quillet
