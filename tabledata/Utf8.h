#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace quillet {

namespace detail {

inline bool AllAscii(const uint8_t* p, size_t n) {
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  uint64_t word;
  if (n >= 8) {
    // Whole words, then one last word that may overlap the one before.
    for (size_t i = 0; i + 8 <= n; i += 8) {
      std::memcpy(&word, p + i, 8);
      if (word & kHigh) return false;
    }
    std::memcpy(&word, p + n - 8, 8);
    return (word & kHigh) == 0;
  }
  if (n >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, p, 4);
    std::memcpy(&tail, p + n - 4, 4);
    return ((head | tail) & 0x80808080u) == 0;
  }
  uint8_t bits = 0;
  for (size_t i = 0; i < n; ++i) bits |= p[i];
  return (bits & 0x80) == 0;
}

std::string DecodeNonAscii(std::span<const uint8_t> bytes);

}  // namespace detail

// Decodes UTF-8 bytes into UTF-8 text, replacing every maximal invalid subsequence (stray
// continuation bytes, truncated sequences, overlong forms, surrogates, values past U+10FFFF) with
// U+FFFD. A leading byte-order mark is kept as an ordinary character.
inline std::string DecodeUtf8(std::span<const uint8_t> bytes) {
  // Table texts are mostly plain ASCII, which is valid as it stands.
  if (detail::AllAscii(bytes.data(), bytes.size()))
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return detail::DecodeNonAscii(bytes);
}

}  // namespace quillet
