/*
 * Encodes each byte as its high digit, then its low one, through a digit table that decides the
 * case, and decodes by the reverse. Decoding accepts mixed case and gives all of the bytes or
 * none.
 */
#include "engine/crypto/Hex.h"

namespace engine::crypto {

namespace {

constexpr char kLower[] = "0123456789abcdef";
constexpr char kUpper[] = "0123456789ABCDEF";

// The byte 0xAF becomes digits[10] and digits[15], "af" with the lower-case table. Empty input
// gives an empty string.
std::string Encode(const uint8_t* bytes, size_t size, const char* digits) {
  std::string out(size * 2, '\0');
  for (size_t i = 0; i < size; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 0xF];
  }
  return out;
}

const uint8_t* Bytes(std::string_view text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// The -1 lies outside 0 to 15, so callers can tell a bad character from the digit 0.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string HexLower(std::span<const uint8_t> bytes) { return Encode(bytes.data(), bytes.size(), kLower); }
std::string HexLower(std::string_view bytes) { return Encode(Bytes(bytes), bytes.size(), kLower); }
std::string HexUpper(std::span<const uint8_t> bytes) { return Encode(bytes.data(), bytes.size(), kUpper); }
std::string HexUpper(std::string_view bytes) { return Encode(Bytes(bytes), bytes.size(), kUpper); }

void HexLowerInto(std::span<const uint8_t> bytes, char* out) {
  for (uint8_t b : bytes) {
    *out++ = kLower[b >> 4];
    *out++ = kLower[b & 0xF];
  }
}

std::optional<std::vector<uint8_t>> FromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out(hex.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    const int high = DigitValue(hex[2 * i]);
    const int low = DigitValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // "3F" gives 3 and 15, so 3 << 4 | 15 is 63.
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return out;
}

}  // namespace engine::crypto
