#include "Crypto/DH64.h"

#include <span>
#include <stdexcept>

#include "engine/crypto/Random.h"

namespace Wrenfel::Crypto {

namespace {

// x + y mod p, for x and y below p, without passing 2^64.
uint64_t AddModP(uint64_t x, uint64_t y) { return x < DH64::p - y ? x + y : x - (DH64::p - y); }

// 2a mod p, for a below p. 2a may pass 2^64; the wrapped difference 2a - p is still exact.
uint64_t DoubleModP(uint64_t a) { return a < DH64::p - a ? 2 * a : 2 * a - DH64::p; }

// Uniform over 0 to 2^31 - 2: the top bit is dropped and the one value 2^31 - 1 is drawn again,
// which keeps every accepted value equally likely (no modulo bias).
uint64_t RandomHalf() {
  for (;;) {
    uint32_t r = 0;
    engine::crypto::RandomBytes(std::span(reinterpret_cast<uint8_t*>(&r), sizeof r));
    const uint32_t v = r & 0x7fffffffu;
    if (v != 0x7fffffffu) return v;
  }
}

}  // namespace

uint64_t DH64::PrivateKey() {
  const uint64_t high = RandomHalf();
  const uint64_t low = RandomHalf();
  return (high << 32) + low;
}

uint64_t DH64::PublicKey(uint64_t privKey) { return SafePowModP(g, privKey); }

uint64_t DH64::Secret(uint64_t privKey, uint64_t pubKey) { return SafePowModP(pubKey, privKey); }

uint64_t DH64::MulModP(uint64_t a, uint64_t b) {
  if (b == 0) return 0;
  uint64_t sum = 0;
  for (;;) {
    if ((b & 1) != 0) sum = AddModP(sum, a);
    if (b < 2) return sum;
    b >>= 1;
    a = DoubleModP(a);
  }
}

uint64_t DH64::PowModP(uint64_t a, uint64_t b) {
  if (b == 1) return a;
  const uint64_t t = PowModP(a, b >> 1);
  uint64_t r = MulModP(t, t);
  if ((b & 1) != 0) r = MulModP(r, a);
  return r;
}

uint64_t DH64::SafePowModP(uint64_t a, uint64_t b) {
  if (a == 0 || b == 0) throw std::invalid_argument("must great than zero");
  if (a > p) a -= p;
  return PowModP(a, b);
}

}  // namespace Wrenfel::Crypto
