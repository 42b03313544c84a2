#include "Crypto/RC4.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace Wrenfel::Crypto {

RC4::RC4(std::span<const uint8_t> key, Loop loop) : loop_(loop) {
  if (key.empty()) throw std::out_of_range("RC4 key is empty");
  for (uint32_t k = 0; k < 256; ++k) s_[k] = k;
  uint32_t j = 0;
  const size_t len = key.size();
  size_t ki = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t si = s_[i];
    j = (j + si + key[ki]) & 0xff;
    s_[i] = s_[j];
    s_[j] = si;
    if (++ki == len) ki = 0;
  }
}

std::vector<uint8_t> RC4::XORKeyStream(std::span<const uint8_t> data) {
  std::vector<uint8_t> out(data.size());
  Apply(data.data(), out.data(), data.size());
  return out;
}

void RC4::XORKeyStreamInPlace(std::span<uint8_t> data) { Apply(data.data(), data.data(), data.size()); }

// One step of the generator: advance i and j, swap, and yield the keystream byte.
#define WRENFEL_RC4_STEP(out_byte)  \
  do {                              \
    i = (i + 1) & 0xff;             \
    const uint32_t si = s[i];       \
    j = (j + si) & 0xff;            \
    const uint32_t sj = s[j];       \
    s[i] = sj;                      \
    s[j] = si;                      \
    out_byte = s[(si + sj) & 0xff]; \
  } while (0)

// A rare branch that must stay a branch: as a conditional move it would sit on the j chain.
#if defined(__GNUC__)
#define WRENFEL_RC4_KEEP_BRANCH() asm volatile("")
#else
#define WRENFEL_RC4_KEEP_BRANCH() ((void)0)
#endif

namespace {

// (a + b) mod 256 for an a below 256. Native on x86-64 is a single add into the low byte of a's
// register: its upper bits stay zero, so the result indexes the state directly, with no
// separate zero extension on the loop's critical j chain. Compilers emit the extension for the
// plain form, which costs about a fifth of the throughput there.
template <bool kNative>
inline size_t AddMod256(size_t a, size_t b) {
#if defined(__x86_64__) && defined(__GNUC__)
  if constexpr (kNative) {
    asm("addb %b1, %b0" : "+r"(a) : "r"(b) : "cc");
    return a;
  }
#endif
  return (a + b) & 0xff;
}

}  // namespace

void RC4::Apply(const uint8_t* in, uint8_t* out, size_t size) {
  if (loop_ == Loop::Native)
    ApplyWith<true>(in, out, size);
  else
    ApplyWith<false>(in, out, size);
}

template <bool kNative>
void RC4::ApplyWith(const uint8_t* in, uint8_t* out, size_t size) {
  uint32_t* const s = s_;
  size_t i = m_;
  size_t j = n_;
  if (size >= 8) {
    // The loop is bound by j = j + s[i]. To keep the next s[i] load off that chain it is read
    // before this step's swap and patched in the rare case (j == next i) where the swap moved it.
    // Eight keystream bytes are gathered into one word and XORed with eight input bytes at once;
    // memcpy keeps the loads and stores alignment-free and lets in and out be the same buffer.
    size_t si = s[AddMod256<kNative>(i, 1)];
    while (size >= 8) {
      uint64_t ks = 0;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 8
#endif
      for (int b = 0; b < 8; ++b) {
        i = AddMod256<kNative>(i, 1);
        j = AddMod256<kNative>(j, si);
        const size_t sj = s[j];
        const size_t next = AddMod256<kNative>(i, 1);
        size_t snext = s[next];
        s[i] = static_cast<uint32_t>(sj);
        s[j] = static_cast<uint32_t>(si);
        ks |= static_cast<uint64_t>(s[AddMod256<kNative>(si, sj)]) << (8 * b);
        if (__builtin_expect(j == next, 0)) {
          WRENFEL_RC4_KEEP_BRANCH();
          snext = si;
        }
        si = snext;
      }
      uint64_t word;
      std::memcpy(&word, in, 8);
      if constexpr (std::endian::native != std::endian::little) ks = __builtin_bswap64(ks);
      word ^= ks;
      std::memcpy(out, &word, 8);
      in += 8;
      out += 8;
      size -= 8;
    }
  }
  while (size > 0) {
    uint32_t k;
    WRENFEL_RC4_STEP(k);
    *out++ = static_cast<uint8_t>(*in++ ^ k);
    --size;
  }
  m_ = static_cast<uint8_t>(i);
  n_ = static_cast<uint8_t>(j);
}

#undef WRENFEL_RC4_KEEP_BRANCH
#undef WRENFEL_RC4_STEP

}  // namespace Wrenfel::Crypto
