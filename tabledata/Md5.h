#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/crypto/Digest.h"

namespace quillet {

// Incremental MD5 written as 32 lower-case hexadecimal digits.
class Md5 {
 public:
  void Update(std::span<const uint8_t> bytes) { digest_.Update(bytes); }
  std::string FinishHex() { return digest_.FinishHex(); }

 private:
  engine::crypto::Digester digest_{engine::crypto::DigestKind::Md5};
};

}  // namespace quillet
