#pragma once
// Bytes from OpenSSL's cryptographically secure random source (private keys, nonces).
#include <cstdint>
#include <span>

namespace engine::crypto {

// Fills the bytes; throws CryptoError when the source cannot deliver.
void RandomBytes(std::span<uint8_t> out);

}  // namespace engine::crypto
