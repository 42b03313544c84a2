#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Wrenfel::Crypto {

// The RC4 stream cipher, with no initial keystream bytes discarded. One object holds one
// keystream: successive calls (of either form) continue it, so a buffer may be processed in
// pieces. The same call enciphers and deciphers.
class RC4 {
 public:
  // The keystream loop. Native is the fastest form for the machine the code was built for (on
  // x86-64 with a hand-placed byte add); Portable is the plain C++ form that every other target
  // (the phones' ARM64) runs. Both give the same keystream; tests compare them.
  enum class Loop { Native, Portable };

  // Runs the key schedule. An empty key is misuse: throws std::out_of_range.
  explicit RC4(std::span<const uint8_t> key, Loop loop = Loop::Native);

  // A new array of data's length holding data XOR the next keystream bytes; data is unchanged.
  std::vector<uint8_t> XORKeyStream(std::span<const uint8_t> data);

  // The same keystream applied to data where it lies, without a copy.
  void XORKeyStreamInPlace(std::span<uint8_t> data);

 private:
  void Apply(const uint8_t* in, uint8_t* out, size_t size);
  template <bool kNative>
  void ApplyWith(const uint8_t* in, uint8_t* out, size_t size);

  // The permutation is kept in 32-bit cells: the values are 0..255 as in the byte form, but
  // word loads and stores avoid partial-register stalls in the keystream loop.
  uint32_t s_[256];
  uint8_t m_ = 0;  // i of the published algorithm
  uint8_t n_ = 0;  // j
  Loop loop_;
};

}  // namespace Wrenfel::Crypto
