#pragma once
// Fix64: a signed 64-bit fixed-point number with 12 fractional bits (value = raw / 4096), for
// game logic that must give the same bits on every device. All arithmetic is on the raw as a
// 64-bit integer that wraps around at 2^64: there is no saturation and no overflow check, and a
// division or remainder by zero does not raise (x / 0 is 0, x % 0 is x). Callers keep values in
// the ranges stated per operation. Nothing here uses floating point except the conversions to
// and from float and double; nothing allocates except the text forms.
//
// Results are fixed to the bit, including the rounding of every step, the sine table and the
// constants of the approximations, because values are compared across devices.
#include <any>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "FixMath/ArithmeticError.h"
#include "FixMath/Decimal.h"

class Fix64 {
 public:
  static constexpr int32_t FRACTIONAL_PLACES = 12;

  static const Fix64 One;                   // raw 4096
  static const Fix64 Zero;                  // raw 0
  static const Fix64 PI;                    // raw 12868
  static const Fix64 PITimes2;              // raw 25736
  static const Fix64 PIOver180;             // raw 72 (0.017578125)
  static const Wrenfel::Decimal Precision;  // 0.000244140625, one raw unit

  // --- Construction and conversion -------------------------------------------------------
  // Integers scale by 4096 (64-bit values wrap). Floats are scaled in their own precision and
  // truncated toward zero; a NaN gives 0 and a scaled value beyond the 64-bit range gives the
  // nearest end of it. A decimal is scaled in decimal arithmetic and truncated; outside the
  // 64-bit range it throws std::overflow_error.
  constexpr Fix64() = default;
  constexpr explicit Fix64(int32_t value) : m_rawValue(int64_t{value} * ONE) {}
  constexpr explicit Fix64(int64_t value) : m_rawValue(WrapMul(value, ONE)) {}
  constexpr explicit Fix64(float value) : m_rawValue(ScaleFloat(value)) {}
  constexpr explicit Fix64(double value) : m_rawValue(ScaleFloat(value)) {}
  explicit Fix64(const Wrenfel::Decimal& value);

  static constexpr Fix64 FromRaw(int64_t rawValue) { return Fix64(RawTag{}, rawValue); }
  constexpr int64_t RawValue() const { return m_rawValue; }

  // raw >> 12: rounds toward minus infinity, so -0.5 gives -1.
  constexpr explicit operator int64_t() const { return m_rawValue >> FRACTIONAL_PLACES; }
  constexpr explicit operator float() const { return static_cast<float>(m_rawValue) * (1.0f / ONE); }
  constexpr explicit operator double() const { return static_cast<double>(m_rawValue) * (1.0 / ONE); }
  // The exact quotient raw / 4096, without trailing zeros.
  explicit operator Wrenfel::Decimal() const;

  // --- Arithmetic ------------------------------------------------------------------------
  // x * y is (x.r * y.r) >> 12 with the product wrapping first: right while the product of the
  // values stays below 2^39 in size. x / y is (x.r * 4096) / y.r truncated toward zero; x.r * 4096
  // wraps from 2^39 on. Mixed forms convert the other operand first (an integer n to raw n * 4096,
  // a float as the explicit conversion), keeping its side.
  friend constexpr Fix64 operator+(Fix64 x, Fix64 y) { return FromRaw(WrapAdd(x.m_rawValue, y.m_rawValue)); }
  friend constexpr Fix64 operator-(Fix64 x, Fix64 y) { return FromRaw(WrapSub(x.m_rawValue, y.m_rawValue)); }
  friend constexpr Fix64 operator*(Fix64 x, Fix64 y) { return FromRaw(MulRaw(x.m_rawValue, y.m_rawValue)); }
  friend constexpr Fix64 operator/(Fix64 x, Fix64 y) { return FromRaw(DivRaw(x.m_rawValue, y.m_rawValue)); }
  // The remainder with the sign of x; a zero divisor gives x.
  friend constexpr Fix64 operator%(Fix64 x, Fix64 y) {
    if (y.m_rawValue == 0) return x;
    return FromRaw(WrapSub(x.m_rawValue, WrapMul(DivTrunc(x.m_rawValue, y.m_rawValue), y.m_rawValue)));
  }
  // The smallest raw negates to itself.
  friend constexpr Fix64 operator-(Fix64 x) { return FromRaw(WrapSub(0, x.m_rawValue)); }
  // The raw shifted (arithmetic to the right), the count taken modulo 64.
  friend constexpr Fix64 operator>>(Fix64 x, int32_t n) { return FromRaw(x.m_rawValue >> (n & 63)); }
  friend constexpr Fix64 operator<<(Fix64 x, int32_t n) {
    return FromRaw(static_cast<int64_t>(static_cast<uint64_t>(x.m_rawValue) << (n & 63)));
  }

#define WRENFEL_FIX64_MIXED(op)                                                    \
  friend constexpr Fix64 operator op(Fix64 x, int32_t y) { return x op Fix64(y); } \
  friend constexpr Fix64 operator op(int32_t x, Fix64 y) { return Fix64(x) op y; } \
  friend constexpr Fix64 operator op(Fix64 x, float y) { return x op Fix64(y); }   \
  friend constexpr Fix64 operator op(float x, Fix64 y) { return Fix64(x) op y; }   \
  friend constexpr Fix64 operator op(Fix64 x, double y) { return x op Fix64(y); }  \
  friend constexpr Fix64 operator op(double x, Fix64 y) { return Fix64(x) op y; }
  WRENFEL_FIX64_MIXED(+)
  WRENFEL_FIX64_MIXED(-)
  WRENFEL_FIX64_MIXED(*)
  WRENFEL_FIX64_MIXED(/)
#undef WRENFEL_FIX64_MIXED

  // --- Comparison ------------------------------------------------------------------------
  // By raw. The only mixed forms are x > n, x < n (a 32-bit integer) and x > v, x < v (a float).
  friend constexpr bool operator==(Fix64 x, Fix64 y) = default;
  friend constexpr std::strong_ordering operator<=>(Fix64 x, Fix64 y) = default;
  friend constexpr bool operator>(Fix64 x, int32_t n) { return x > Fix64(n); }
  friend constexpr bool operator<(Fix64 x, int32_t n) { return x < Fix64(n); }
  friend constexpr bool operator>(Fix64 x, float v) { return x > Fix64(v); }
  friend constexpr bool operator<(Fix64 x, float v) { return x < Fix64(v); }

  constexpr bool Equals(Fix64 other) const { return m_rawValue == other.m_rawValue; }
  // True when obj holds a Fix64 with the same raw; false for anything else, empty included.
  bool Equals(const std::any& obj) const;
  constexpr int32_t CompareTo(Fix64 other) const {
    return m_rawValue < other.m_rawValue ? -1 : (m_rawValue > other.m_rawValue ? 1 : 0);
  }
  // The low 32 bits of the raw XOR its high 32 bits.
  constexpr int32_t GetHashCode() const {
    return static_cast<int32_t>(static_cast<uint32_t>(m_rawValue) ^ static_cast<uint32_t>(m_rawValue >> 32));
  }

  // --- Functions -------------------------------------------------------------------------
  static constexpr int32_t Sign(Fix64 x) { return x.m_rawValue < 0 ? -1 : (x.m_rawValue > 0 ? 1 : 0); }
  static constexpr Fix64 Abs(Fix64 x) { return x.m_rawValue < 0 ? -x : x; }
  static constexpr Fix64 Floor(Fix64 x) { return FromRaw(x.m_rawValue & ~int64_t{ONE - 1}); }
  static constexpr Fix64 Ceiling(Fix64 x) {
    return (x.m_rawValue & (ONE - 1)) == 0 ? x : FromRaw(WrapAdd(Floor(x).m_rawValue, ONE));
  }

  // x to the power y by halving the exponent, each product shifted on its own. Defined for y of
  // at least 1; a smaller y throws std::invalid_argument.
  static Fix64 Pow(Fix64 x, int32_t y);

  // Newton steps from (f + 1) / 2: 8 steps for f up to 100, 12 up to 1000, 16 above. Exact to a
  // raw unit (rounded down, or one above) for f up to about 2e8. A negative f throws
  // ArithmeticError "sqrt error"; a negative final estimate (wrapped) throws "Overflow".
  static Fix64 Sqrt(Fix64 f);
  static Fix64 Sqrt(Fix64 f, int32_t numberIterations);

  // Table-based trigonometry on angles in radians, within about 1/60 of the true value;
  // Sin(PI / 2) is exactly One and Sin(PI) exactly 0. Tan is 0 where the cosine is 0.
  static Fix64 Sin(Fix64 i);
  static Fix64 Cos(Fix64 i);
  static Fix64 Tan(Fix64 i);

  // Results in radians, to about two decimal places. A magnitude above one throws
  // ArithmeticError "Bad Asin Input:" followed by the magnitude. Atan2(y, x) is the angle of
  // the point (x, y).
  static Fix64 Asin(Fix64 F);
  static Fix64 Atan(Fix64 F);
  static Fix64 Atan2(Fix64 F1, Fix64 F2);

  // --- Text ------------------------------------------------------------------------------
  // The exact decimal value without trailing zeros, in the current culture (raw 6144: "1.5").
  std::string ToString() const;
  // The value as a float, rounded to that many decimal places (ties to even) and written in the
  // shortest form that reads back as that float. Places outside 0 to 15 throw std::out_of_range.
  std::string ToStringRound(int32_t decimalPlaces) const;

 private:
  static constexpr int64_t ONE = 4096;
  static constexpr int64_t Pi = 12868;
  static constexpr int64_t PiTimes2 = 25736;
  static const int32_t SIN_TABLE[91];

  struct RawTag {};
  constexpr Fix64(RawTag, int64_t raw) : m_rawValue(raw) {}

  static int64_t sin_lookup(int64_t i, int64_t j);

  // Wrapping 64-bit arithmetic, done on the unsigned type so that it is defined behaviour.
  static constexpr int64_t WrapAdd(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
  }
  static constexpr int64_t WrapSub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
  }
  static constexpr int64_t WrapMul(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
  }
  // Truncating division; the one quotient beyond the range (smallest / -1) wraps to itself.
  static constexpr int64_t DivTrunc(int64_t a, int64_t b) { return b == -1 ? WrapSub(0, a) : a / b; }
  static constexpr int64_t MulRaw(int64_t a, int64_t b) { return WrapMul(a, b) >> FRACTIONAL_PLACES; }
  static constexpr int64_t DivRaw(int64_t a, int64_t b) { return b == 0 ? 0 : DivTrunc(WrapMul(a, ONE), b); }

  template <class F>
  static constexpr int64_t ScaleFloat(F value) {
    const F scaled = value * static_cast<F>(ONE);
    if (!(scaled == scaled)) return 0;
    if (scaled >= static_cast<F>(9223372036854775808.0)) return INT64_MAX;
    if (scaled <= static_cast<F>(-9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(scaled);
  }

  int64_t m_rawValue = 0;
};

inline constexpr Fix64 Fix64::One = Fix64::FromRaw(4096);
inline constexpr Fix64 Fix64::Zero = Fix64::FromRaw(0);
inline constexpr Fix64 Fix64::PI = Fix64::FromRaw(12868);
inline constexpr Fix64 Fix64::PITimes2 = Fix64::FromRaw(25736);
inline constexpr Fix64 Fix64::PIOver180 = Fix64::FromRaw(72);
inline constexpr Wrenfel::Decimal Fix64::Precision{244140625, 0, 0, false, 12};

// The text form used when a Fix64 fills a text pattern (log lines, formatted texts).
inline std::string ToText(const Fix64& value) { return value.ToString(); }

template <>
struct std::hash<Fix64> {
  size_t operator()(const Fix64& value) const noexcept { return static_cast<size_t>(value.GetHashCode()); }
};
