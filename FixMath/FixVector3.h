#pragma once
// A three-component vector of Fix64, with the Fix64 rules on each component (see FixVector2).
// Unlike FixVector2 it has no integer constructors, no subtraction of an integer and no
// Distance, but it has Lerp.
#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "FixMath/Fix64.h"

struct FixVector3 {
  Fix64 x;
  Fix64 y;
  Fix64 z;

  static const FixVector3 Zero;

  constexpr FixVector3() = default;
  constexpr FixVector3(Fix64 x, Fix64 y, Fix64 z) : x(x), y(y), z(z) {}
  constexpr FixVector3(const FixVector3& v) = default;
  constexpr FixVector3& operator=(const FixVector3& v) = default;

  // Index 0 is x, index 1 is y; every other index is z.
  constexpr Fix64& operator[](int32_t index) { return index == 0 ? x : (index == 1 ? y : z); }
  constexpr const Fix64& operator[](int32_t index) const { return index == 0 ? x : (index == 1 ? y : z); }

  friend constexpr FixVector3 operator+(const FixVector3& a, const FixVector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
  }
  friend constexpr FixVector3 operator-(const FixVector3& a, const FixVector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
  }
  friend constexpr FixVector3 operator*(Fix64 d, const FixVector3& a) { return {a.x * d, a.y * d, a.z * d}; }
  friend constexpr FixVector3 operator*(const FixVector3& a, Fix64 d) { return {a.x * d, a.y * d, a.z * d}; }
  // A zero d gives the zero vector.
  friend constexpr FixVector3 operator/(const FixVector3& a, Fix64 d) { return {a.x / d, a.y / d, a.z / d}; }

  friend constexpr bool operator==(const FixVector3& a, const FixVector3& b) = default;

  // True when obj holds a FixVector3 equal to this one; false for anything else, empty included.
  bool Equals(const std::any& obj) const;
  // The components' Fix64 hashes added, wrapping at 32 bits.
  constexpr int32_t GetHashCode() const {
    return static_cast<int32_t>(static_cast<uint32_t>(x.GetHashCode()) +
                                static_cast<uint32_t>(y.GetHashCode()) +
                                static_cast<uint32_t>(z.GetHashCode()));
  }

  // The sum of the three squares, each shifted on its own.
  static constexpr Fix64 SqrMagnitude(const FixVector3& a) { return a.x * a.x + a.y * a.y + a.z * a.z; }
  // The square root with its automatic step count; a wrapped (negative) squared length throws
  // ArithmeticError "sqrt error".
  static Fix64 Magnitude(const FixVector3& a);

  // As FixVector2::Normalize, except that a squared length of zero or below (wrapped) leaves
  // the vector unchanged instead of throwing.
  void Normalize();
  FixVector3 GetNormalized() const;

  // from * (1 - factor) + to * factor, componentwise; the factor is not clamped.
  static constexpr FixVector3 Lerp(const FixVector3& from, const FixVector3& to, Fix64 factor) {
    return from * (1 - factor) + to * factor;
  }

  // "x:{0} y:{1} z:{2}" filled with the components' Fix64 texts.
  std::string ToString() const;
};

inline constexpr FixVector3 FixVector3::Zero{};

inline std::string ToText(const FixVector3& value) { return value.ToString(); }

template <>
struct std::hash<FixVector3> {
  size_t operator()(const FixVector3& value) const noexcept {
    return static_cast<size_t>(value.GetHashCode());
  }
};
