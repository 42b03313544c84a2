#pragma once
// Diffie-Hellman key agreement over the integers modulo a fixed 64-bit prime, for the game
// modules and a peer of theirs: draw a private key, send PublicKey(privateKey), and combine the
// peer's public key with the own private key into the shared Secret. All values are unsigned
// 64-bit integers; the arithmetic wraps at 2^64 and needs no wider type.
//
// Published domain parameters (the peer must use the same pair):
//   p = 18446744073709543127 = 2^64 - 8489 = 0xFFFFFFFFFFFFDED7, a safe prime: q = (p - 1) / 2
//       is prime as well, and p > 2^63 as the one-step reduction of a received value requires.
//   g = 2. Since p = 7 (mod 8), 2 is a quadratic residue, so g generates the subgroup of prime
//       order q: the only smaller subgroups are {1} and {1, p - 1}, and a public key does not
//       reveal the parity of the private key, as a generator of the whole group would.
//
// Received public keys are used as they come, apart from the rejection of 0 and the reduction
// of values above p; checking them further is the caller's business.
#include <cstdint>

namespace Wrenfel::Crypto {

class DH64 {
 public:
  static constexpr uint64_t p = 0xFFFFFFFFFFFFDED7ull;
  static constexpr uint64_t g = 2;

  // A new private key from the system's cryptographically secure random source: two halves,
  // each uniform over 0 to 2^31 - 2, so bits 31 and 63 are always clear. Throws
  // engine::crypto::CryptoError (a std::runtime_error) if the random source fails.
  static uint64_t PrivateKey();

  // g^privKey mod p. A zero private key throws std::invalid_argument "must great than zero".
  static uint64_t PublicKey(uint64_t privKey);

  // pubKey^privKey mod p; a public key above p counts as pubKey - p. A zero private or public
  // key throws std::invalid_argument "must great than zero".
  static uint64_t Secret(uint64_t privKey, uint64_t pubKey);

 private:
  static uint64_t MulModP(uint64_t a, uint64_t b);
  static uint64_t PowModP(uint64_t a, uint64_t b);
  static uint64_t SafePowModP(uint64_t a, uint64_t b);
};

}  // namespace Wrenfel::Crypto
