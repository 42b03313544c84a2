#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <stdexcept>
#include <string>

#include "Crypto/DH64.h"

namespace {

using Wrenfel::Crypto::DH64;
using U128 = unsigned __int128;

constexpr uint64_t p = DH64::p;

// Reference arithmetic with a 128-bit product.
uint64_t RefMul(uint64_t a, uint64_t b, uint64_t m) { return static_cast<uint64_t>(U128{a} * b % m); }
uint64_t RefPow(uint64_t a, uint64_t e, uint64_t m) {
  uint64_t r = 1 % m;
  a %= m;
  for (; e != 0; e >>= 1) {
    if (e & 1) r = RefMul(r, a, m);
    a = RefMul(a, a, m);
  }
  return r;
}

// Deterministic Miller-Rabin for 64-bit values (these bases decide every n below 3.3e24).
bool IsPrime(uint64_t n) {
  if (n < 2) return false;
  for (uint64_t q : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37}) {
    if (n % q == 0) return n == q;
  }
  uint64_t d = n - 1;
  int s = 0;
  for (; (d & 1) == 0; d >>= 1) ++s;
  for (uint64_t a : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37}) {
    uint64_t x = RefPow(a, d, n);
    if (x == 1 || x == n - 1) continue;
    bool composite = true;
    for (int i = 1; i < s && composite; ++i) {
      x = RefMul(x, x, n);
      if (x == n - 1) composite = false;
    }
    if (composite) return false;
  }
  return true;
}

std::string ErrorText(auto&& f) {
  try {
    f();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(DH64Test, DomainParametersAreASafePrimeAndAGeneratorOfPrimeOrder) {
  EXPECT_GT(p, uint64_t{1} << 63);
  EXPECT_TRUE(IsPrime(p));
  const uint64_t q = (p - 1) / 2;
  EXPECT_TRUE(IsPrime(q));
  EXPECT_EQ(RefPow(DH64::g, q, p), 1u);  // g lies in the subgroup of order q
  EXPECT_NE(DH64::g % p, 1u);
}

TEST(DH64Test, BothSidesAgree) {
  for (int i = 0; i < 200; ++i) {
    const uint64_t a = DH64::PrivateKey() | 1;  // never 0
    const uint64_t b = DH64::PrivateKey() | 1;
    const uint64_t A = DH64::PublicKey(a);
    const uint64_t B = DH64::PublicKey(b);
    ASSERT_LT(A, p);
    ASSERT_EQ(A, RefPow(DH64::g, a, p));
    ASSERT_EQ(DH64::Secret(a, B), DH64::Secret(b, A)) << a << " " << b;
    ASSERT_EQ(DH64::Secret(a, B), RefPow(B, a, p));
  }
}

// Secret(e, x) runs the square-and-multiply over MulModP, so small exponents exercise the
// products of factors close to p, where a plain 64-bit product would overflow.
TEST(DH64Test, ProductsNearTheModulusAreExact) {
  const uint64_t values[] = {p - 1,
                             p - 2,
                             p - 8488,
                             uint64_t{1} << 63,
                             (uint64_t{1} << 63) + 12345,
                             0xFFFFFFFFull,
                             3,
                             0x123456789ABCDEFull};
  for (uint64_t x : values) {
    for (uint64_t e : {2ull, 3ull, 5ull, 0xFFFFFFFFull, 0x7FFFFFFE7FFFFFFEull}) {
      EXPECT_EQ(DH64::Secret(e, x), RefPow(x, e, p)) << x << "^" << e;
    }
  }
  std::mt19937_64 rng(42);
  for (int i = 0; i < 500; ++i) {
    const uint64_t x = p - 1 - (rng() >> 20);
    const uint64_t e = rng() | 1;
    ASSERT_EQ(DH64::Secret(e, x), RefPow(x, e, p)) << x << "^" << e;
  }
}

TEST(DH64Test, ReductionOfReceivedValues) {
  EXPECT_EQ(DH64::PublicKey(1), DH64::g);
  struct Case {
    uint64_t pub, secretOfOne;
  };
  const Case cases[] = {
      {1, 1},     {p - 1, p - 1},
      {p, p},  // equal to p: passed on unreduced
      {p + 1, 1}, {~uint64_t{0}, ~uint64_t{0} - p},
  };
  for (const auto& c : cases) EXPECT_EQ(DH64::Secret(1, c.pub), c.secretOfOne) << c.pub;
  // A public key above p agrees like that key minus p.
  for (uint64_t pub : {p + 1, p + 2, p + 8000, ~uint64_t{0}}) {
    for (uint64_t priv : {2ull, 77ull, 0x7FFFFFFE7FFFFFFEull}) {
      EXPECT_EQ(DH64::Secret(priv, pub), DH64::Secret(priv, pub - p)) << pub << " " << priv;
    }
  }
  // p itself is 0 modulo p once it is multiplied.
  EXPECT_EQ(DH64::Secret(2, p), 0u);
}

TEST(DH64Test, ZeroArgumentsAreRejected) {
  EXPECT_EQ(ErrorText([] { DH64::PublicKey(0); }), "must great than zero");
  EXPECT_EQ(ErrorText([] { DH64::Secret(0, 5); }), "must great than zero");
  EXPECT_EQ(ErrorText([] { DH64::Secret(5, 0); }), "must great than zero");
}

TEST(DH64Test, PrivateKeysHaveClearTopBitsAndVary) {
  std::set<uint64_t> seen;
  uint64_t orHigh = 0, orLow = 0;
  for (int i = 0; i < 2000; ++i) {
    const uint64_t k = DH64::PrivateKey();
    ASSERT_EQ(k & (uint64_t{1} << 31), 0u);
    ASSERT_EQ(k & (uint64_t{1} << 63), 0u);
    ASSERT_LE(k >> 32, 0x7FFFFFFEu);
    ASSERT_LE(k & 0xFFFFFFFFu, 0x7FFFFFFEu);
    orHigh |= k >> 32;
    orLow |= k & 0xFFFFFFFFu;
    seen.insert(k);
  }
  EXPECT_EQ(seen.size(), 2000u);
  EXPECT_EQ(orHigh, 0x7FFFFFFFu);  // every one of the 31 bits of each half turns up
  EXPECT_EQ(orLow, 0x7FFFFFFFu);
}

}  // namespace
