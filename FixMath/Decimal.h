#pragma once
// A decimal number of the classic 128-bit layout: a 96-bit unsigned mantissa, a sign and a
// power-of-ten scale from 0 to 28, value = (negative ? -1 : 1) * mantissa / 10^scale. Values
// keep their scale: 1.5 and 1.50 are different representations of the same number.
//
// This is the part of decimal arithmetic that the fixed-point conversions rest on: building a
// value from its parts or from an integer, reading the parts back, multiplying by a 32-bit
// integer, truncating to a 64-bit integer, and writing the exact text.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace Wrenfel {

class Decimal {
 public:
  static constexpr int MaxScale = 28;

  constexpr Decimal() = default;

  // The integer value, scale 0.
  explicit constexpr Decimal(int64_t value)
      : lo_(static_cast<uint32_t>(Magnitude(value))),
        mid_(static_cast<uint32_t>(Magnitude(value) >> 32)),
        negative_(value < 0) {}

  // ±(hi·2^64 + mid·2^32 + lo) / 10^scale. A scale above 28 throws std::out_of_range.
  constexpr Decimal(uint32_t lo, uint32_t mid, uint32_t hi, bool isNegative, int scale)
      : lo_(lo),
        mid_(mid),
        hi_(hi),
        scale_(static_cast<uint8_t>(CheckedScale(scale))),
        negative_(isNegative) {}

  constexpr uint32_t Lo() const { return lo_; }
  constexpr uint32_t Mid() const { return mid_; }
  constexpr uint32_t Hi() const { return hi_; }
  constexpr bool IsNegative() const { return negative_; }
  constexpr int Scale() const { return scale_; }

  // The exact product. When it needs more than 96 bits of mantissa the scale is lowered just
  // enough and the last kept digit rounded to nearest, ties to even; when even scale 0 cannot
  // hold it, throws std::overflow_error.
  friend Decimal operator*(const Decimal& value, int32_t factor);

  // The value truncated toward zero; outside the 64-bit range throws std::overflow_error.
  explicit operator int64_t() const;

  // Every digit the scale carries (trailing zeros included), with the current culture's decimal
  // separator and negative sign; zero is written without a sign.
  std::string ToString() const;

 private:
  static constexpr uint64_t Magnitude(int64_t v) {
    return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  }
  static constexpr int CheckedScale(int scale) {
    if (scale < 0 || scale > MaxScale) throw std::out_of_range("decimal scale must be between 0 and 28");
    return scale;
  }

  uint32_t lo_ = 0;
  uint32_t mid_ = 0;
  uint32_t hi_ = 0;
  uint8_t scale_ = 0;
  bool negative_ = false;
};

}  // namespace Wrenfel
