/*
 * Computes roots, powers, trigonometry and conversions on the raw integer, so results repeat bit
 * for bit. Cos and Tan rest on Sin and its degree table, while Atan2 goes through Atan to Asin,
 * which needs Sqrt; a changed constant or rounding step in Sin or Sqrt therefore shows in all that
 * build on it. Floating point serves only the rounded text and the error message of Asin.
 */
#include "FixMath/Fix64.h"

#include <cmath>
#include <stdexcept>

#include "Log/Format.h"

namespace {

using U128 = unsigned __int128;

constexpr uint64_t kFivePow12 = 244140625;  // 10^12 / 2^12: raw / 4096 = raw * 5^12 / 10^12

// Halves go to the even neighbour; the sign of the value is kept, so a small negative value
// rounds to negative zero as the hardware rounding does.
double RoundHalfEven(double v) {
  const double floor = std::floor(v);
  const double diff = v - floor;
  double r = floor;
  // fmod keeps the sign, so an odd negative floor gives -1 and the test must be against zero. For
  // -0.5 the floor is -1 and the difference 0.5, so r becomes 0 and then -0.0.
  if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0.0)) r = floor + 1.0;
  return std::copysign(r, v);
}

// Rounds to a number of decimal places by scaling with a power of ten, rounding to a whole
// number and scaling back; values of 10^16 or more are whole already.
double RoundToPlaces(double v, int places) {
  static constexpr double kPowersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (std::fabs(v) < 1e16) {
    const double p = kPowersOfTen[places];
    v = RoundHalfEven(v * p) / p;
  }
  return v;
}

}  // namespace

// Sines of whole degrees as raws: entry 30 is 2048, one half. Entry 90 also serves as the upper
// neighbour when interpolating from 89.
const int32_t Fix64::SIN_TABLE[91] = {
    0,    71,   142,  214,  285,  357,  428,  499,  570,  641,   // 0-9
    711,  781,  851,  921,  990,  1060, 1128, 1197, 1265, 1333,  // 10-19
    1400, 1468, 1534, 1600, 1665, 1730, 1795, 1859, 1922, 1985,  // 20-29
    2048, 2109, 2170, 2230, 2290, 2349, 2407, 2464, 2521, 2577,  // 30-39
    2632, 2686, 2740, 2793, 2845, 2896, 2946, 2995, 3043, 3091,  // 40-49
    3137, 3183, 3227, 3271, 3313, 3355, 3395, 3434, 3473, 3510,  // 50-59
    3547, 3582, 3616, 3649, 3681, 3712, 3741, 3770, 3797, 3823,  // 60-69
    3849, 3872, 3895, 3917, 3937, 3956, 3974, 3991, 4006, 4020,  // 70-79
    4033, 4045, 4056, 4065, 4073, 4080, 4086, 4090, 4093, 4095,  // 80-89
    4096,                                                        // 90
};

// The product is formed in decimal before truncation, so 0.0003 becomes 1.2288 and then raw 1.
Fix64::Fix64(const Wrenfel::Decimal& value)
    : m_rawValue(static_cast<int64_t>(value * static_cast<int32_t>(ONE))) {}

Fix64::operator Wrenfel::Decimal() const {
  const bool negative = m_rawValue < 0;
  const uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(m_rawValue) : static_cast<uint64_t>(m_rawValue);
  U128 mantissa = U128{magnitude} * kFivePow12;  // below 2^91
  int scale = FRACTIONAL_PLACES;
  // Raw 6144 gives 1500000000000 at scale 12, which shrinks to 15 at scale 1. The scale test ends
  // the loop for zero, whose mantissa stays divisible by 10.
  while (scale > 0 && mantissa % 10 == 0) {
    mantissa /= 10;
    --scale;
  }
  return Wrenfel::Decimal(static_cast<uint32_t>(mantissa), static_cast<uint32_t>(mantissa >> 32),
                          static_cast<uint32_t>(mantissa >> 64), negative, scale);
}

bool Fix64::Equals(const std::any& obj) const {
  // The pointer form of any_cast yields null for another type or an empty object instead of
  // throwing.
  const Fix64* other = std::any_cast<Fix64>(&obj);
  return other != nullptr && other->m_rawValue == m_rawValue;
}

Fix64 Fix64::Pow(Fix64 x, int32_t y) {
  if (y < 1) throw std::invalid_argument("Pow needs an exponent of at least 1");
  if (y == 1) return x;
  const Fix64 t = Pow(x, y / 2);
  // The grouping is part of the result: each MulRaw rounds down, so x * (t * t) could differ from
  // (x * t) * t in the last bits.
  if (y % 2 != 0) return FromRaw(MulRaw(MulRaw(x.m_rawValue, t.m_rawValue), t.m_rawValue));
  return FromRaw(MulRaw(t.m_rawValue, t.m_rawValue));
}

Fix64 Fix64::Sqrt(Fix64 f) {
  int32_t steps = 16;
  if (f.m_rawValue <= 409600) {
    steps = 8;
  } else if (f.m_rawValue <= 4096000) {
    steps = 12;
  }
  return Sqrt(f, steps);
}

Fix64 Fix64::Sqrt(Fix64 f, int32_t numberIterations) {
  if (f.m_rawValue < 0) throw Wrenfel::ArithmeticError("sqrt error");
  // Without this exit the default eight steps would just halve the first estimate 2048 down to 8.
  if (f.m_rawValue == 0) return Zero;
  int64_t k = WrapAdd(f.m_rawValue, ONE) >> 1;
  // Each step averages k with f / k. For f = 4 (raw 16384) k runs 10240, 8396, 8194, 8192, and
  // 8192 is exactly 2.
  for (int32_t n = 0; n < numberIterations; ++n) k = WrapAdd(DivRaw(f.m_rawValue, k), k) >> 1;
  if (k < 0) throw Wrenfel::ArithmeticError("Overflow");
  return FromRaw(k);
}

// Adds j tenths of the way to the next degree for j from 1 to 9, and returns the plain entry for
// any other j. With i = 5 and j = 5 the step from 357 to 428 adds 35, giving 392. i must lie in 0
// to 90.
int64_t Fix64::sin_lookup(int64_t i, int64_t j) {
  if (j > 0 && j <= 9 && i <= 89) {
    const int64_t a = SIN_TABLE[i];
    const int64_t b = SIN_TABLE[i + 1];
    return a + (((((b - a) * ONE) / 10) * j) >> FRACTIONAL_PLACES);
  }
  return SIN_TABLE[i];
}

Fix64 Fix64::Sin(Fix64 i) {
  // Into 0..2π (2π itself stays): the remainder is what repeatedly adding 2π to a negative
  // angle reaches, without the loop.
  int64_t r = i.m_rawValue;
  if (r < 0) {
    r %= PiTimes2;
    if (r < 0) r += PiTimes2;
  } else if (r > PiTimes2) {
    r %= PiTimes2;
  }
  // Whole degrees, with π taken as 3.14: 7145244444 is 10^8 * 3.14 / 180 as a raw, truncated.
  const int64_t q = (r * 100000000) & ~int64_t{ONE - 1};
  // The reduction to one turn keeps r * 10^8 below 2.6e12, far from wrapping, and d within 0 to
  // 360. Raw 6434 gives 90.
  const int64_t d = q / 7145244444;
  const bool quarterTurn = r == 0 || r == 6434 || r == 12868 || r == 19302 || r == 25736;
  const int64_t j = quarterTurn ? 0 : d - ((10 * d) >> FRACTIONAL_PLACES);
  // Folds the other quadrants onto the table by symmetry, keeping the index within 0 to 90: 200
  // degrees reads entry 20 negated, 300 degrees entry 60 negated.
  if (d <= 90) return FromRaw(sin_lookup(d, j));
  if (d <= 180) return FromRaw(sin_lookup(180 - d, j));
  if (d <= 270) return FromRaw(-sin_lookup(d - 180, j));
  return FromRaw(-sin_lookup(360 - d, j));
}

// A sine a quarter turn ahead. Angle 0 becomes raw 6435, still 90 whole degrees, so the result is
// One.
Fix64 Fix64::Cos(Fix64 i) { return Sin(FromRaw(WrapAdd(i.m_rawValue, 6435))); }

Fix64 Fix64::Tan(Fix64 i) {
  const int64_t cos = Cos(i).m_rawValue;
  // Must precede the division, since DivTrunc has no guard for a zero divisor as DivRaw does.
  if (cos == 0) return Zero;
  return FromRaw(DivTrunc(Sin(i).m_rawValue * ONE, cos));
}

// Approximates π/2 - sqrt(1 - a) * p for the magnitude a and restores the sign at the end. The
// terms of p are shifted one by one, so merging their factors would change low bits. For One the
// root is 0 and the result is 6434.
Fix64 Fix64::Asin(Fix64 F) {
  const bool negative = F.m_rawValue < 0;
  const int64_t a = Abs(F).m_rawValue;
  if (a > ONE) {
    throw Wrenfel::ArithmeticError("Bad Asin Input:" + Wrenfel::FormatNumber(static_cast<double>(a) / ONE));
  }
  // a is at most one here, or the smallest raw, which the square root below rejects.
  const int64_t p =
      WrapSub(WrapSub(WrapAdd(WrapAdd(6433, MulRaw(a, 346)), MulRaw(a, 35)), MulRaw(a, 877)), MulRaw(a, 146));
  const Fix64 s = Sqrt(FromRaw(WrapSub(ONE, a)));
  const int64_t halfPi = DivRaw(Pi, 2 * ONE);
  const int64_t result = WrapSub(halfPi, MulRaw(s.m_rawValue, p));
  return FromRaw(negative ? WrapSub(0, result) : result);
}

// F * F must not wrap, which limits F to a magnitude of about 741000.
Fix64 Fix64::Atan(Fix64 F) { return Asin(F / Sqrt(One + F * F)); }

Fix64 Fix64::Atan2(Fix64 F1, Fix64 F2) {
  if (F2.m_rawValue == 0 && F1.m_rawValue == 0) return Zero;
  if (F2.m_rawValue > 0) return Atan(F1 / F2);
  if (F2.m_rawValue < 0) {
    // Left half-plane: the angle is measured back from PI, then takes the sign of F1. Atan2(1, -1)
    // is PI - Atan(1), and Atan2(-1, -1) is its negative.
    const Fix64 t = Atan(Abs(F1 / F2));
    const Fix64 r = PI - t;
    return F1.m_rawValue < 0 ? -r : r;
  }
  // On the vertical axis the quotient would come out as 0, so the quarter turn, raw 6434 or -6434,
  // is given directly.
  return (F1.m_rawValue < 0 ? -PI : PI) / 2;
}

std::string Fix64::ToString() const { return static_cast<Wrenfel::Decimal>(*this).ToString(); }

std::string Fix64::ToStringRound(int32_t decimalPlaces) const {
  // The upper bound also keeps the index inside the 16 powers of ten.
  if (decimalPlaces < 0 || decimalPlaces > 15) {
    throw std::out_of_range("the number of decimal places must be between 0 and 15");
  }
  const double rounded = RoundToPlaces(static_cast<double>(static_cast<float>(*this)), decimalPlaces);
  return Wrenfel::FormatNumber(static_cast<float>(rounded));
}
