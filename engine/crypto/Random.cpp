/*
 * Fills the span in pieces of at most INT_MAX bytes, because RAND_bytes takes an int length; an
 * empty span makes no call.
 */
#include "engine/crypto/Random.h"

#include <openssl/rand.h>

#include <climits>

#include "engine/crypto/CryptoError.h"

namespace engine::crypto {

void RandomBytes(std::span<uint8_t> out) {
  while (!out.empty()) {
    const size_t piece = out.size() < size_t{INT_MAX} ? out.size() : size_t{INT_MAX};
    Check(RAND_bytes(out.data(), static_cast<int>(piece)), "secure random source");
    out = out.subspan(piece);
  }
}

}  // namespace engine::crypto
