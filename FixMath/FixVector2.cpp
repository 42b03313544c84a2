/*
 * Supplies the two-component vector's length, distance, scaling to about unit length, boxed
 * comparison and text.
 */
#include "FixMath/FixVector2.h"

#include "Log/Format.h"

bool FixVector2::Equals(const std::any& obj) const {
  const FixVector2* other = std::any_cast<FixVector2>(&obj);
  return other != nullptr && *other == *this;
}

Fix64 FixVector2::Magnitude(const FixVector2& a) { return Fix64::Sqrt(SqrMagnitude(a)); }

Fix64 FixVector2::Distance(const FixVector2& a, const FixVector2& b) { return Magnitude(a - b); }

void FixVector2::Normalize() {
  const Fix64 s = SqrMagnitude(*this);
  if (s == Fix64::Zero) return;
  const Fix64 m = Fix64::Sqrt(s);
  if (m < 0) return;
  // For (3, 4) with a root of 5 the inverse is raw 16777216 / 20480 = 819, giving raw (2457,
  // 3276).
  const Fix64 inv = 1 / m;
  x = x * inv;
  y = y * inv;
}

FixVector2 FixVector2::GetNormalized() const {
  FixVector2 v(*this);
  v.Normalize();
  return v;
}

std::string FixVector2::ToString() const { return Wrenfel::Format("x:{0} y:{1}", x, y); }
