#pragma once
// A two-component vector of Fix64, with the Fix64 rules on each component: raw arithmetic that
// wraps, products shifted right by 12, divisions truncated toward zero, a zero divisor giving 0.
// Squares wrap once a component's raw reaches 2^31.5 in size; lengths of such vectors are
// meaningless.
#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "FixMath/Fix64.h"

struct FixVector2 {
  Fix64 x;
  Fix64 y;

  static const FixVector2 Zero;

  constexpr FixVector2() = default;
  constexpr FixVector2(Fix64 x, Fix64 y) : x(x), y(y) {}
  constexpr FixVector2(Fix64 x, int32_t y) : x(x), y(y) {}
  constexpr FixVector2(int32_t x, int32_t y) : x(x), y(y) {}
  constexpr FixVector2(const FixVector2& v) = default;
  constexpr FixVector2& operator=(const FixVector2& v) = default;

  // Index 0 is x; every other index is y.
  constexpr Fix64& operator[](int32_t index) { return index == 0 ? x : y; }
  constexpr const Fix64& operator[](int32_t index) const { return index == 0 ? x : y; }

  friend constexpr FixVector2 operator+(const FixVector2& a, const FixVector2& b) {
    return {a.x + b.x, a.y + b.y};
  }
  friend constexpr FixVector2 operator-(const FixVector2& a, const FixVector2& b) {
    return {a.x - b.x, a.y - b.y};
  }
  // n is taken as raw n * 4096 off each component.
  friend constexpr FixVector2 operator-(const FixVector2& a, int32_t n) { return {a.x - n, a.y - n}; }
  friend constexpr FixVector2 operator*(Fix64 d, const FixVector2& a) { return {a.x * d, a.y * d}; }
  friend constexpr FixVector2 operator*(const FixVector2& a, Fix64 d) { return {a.x * d, a.y * d}; }
  // A zero d gives the zero vector.
  friend constexpr FixVector2 operator/(const FixVector2& a, Fix64 d) { return {a.x / d, a.y / d}; }

  friend constexpr bool operator==(const FixVector2& a, const FixVector2& b) = default;

  // True when obj holds a FixVector2 equal to this one; false for anything else, empty included.
  bool Equals(const std::any& obj) const;
  // The components' Fix64 hashes added, wrapping at 32 bits.
  constexpr int32_t GetHashCode() const {
    return static_cast<int32_t>(static_cast<uint32_t>(x.GetHashCode()) +
                                static_cast<uint32_t>(y.GetHashCode()));
  }

  // x*x + y*y, each square shifted on its own.
  static constexpr Fix64 SqrMagnitude(const FixVector2& a) { return a.x * a.x + a.y * a.y; }
  // The square root with its automatic step count; a wrapped (negative) squared length throws
  // ArithmeticError "sqrt error".
  static Fix64 Magnitude(const FixVector2& a);
  static Fix64 Distance(const FixVector2& a, const FixVector2& b);

  // Scales this vector to about length one through an inverse length with 12 fractional bits,
  // so the result's length is off by a few raw units, more for long vectors. The zero vector
  // stays; a wrapped squared length throws "sqrt error".
  void Normalize();
  FixVector2 GetNormalized() const;

  // "x:{0} y:{1}" filled with the components' Fix64 texts.
  std::string ToString() const;
};

inline constexpr FixVector2 FixVector2::Zero{};

inline std::string ToText(const FixVector2& value) { return value.ToString(); }

template <>
struct std::hash<FixVector2> {
  size_t operator()(const FixVector2& value) const noexcept {
    return static_cast<size_t>(value.GetHashCode());
  }
};
