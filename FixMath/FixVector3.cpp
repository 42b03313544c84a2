/*
 * Supplies the three-component vector's length, scaling to about unit length, boxed comparison and
 * text.
 */
#include "FixMath/FixVector3.h"

#include "Log/Format.h"

bool FixVector3::Equals(const std::any& obj) const {
  const FixVector3* other = std::any_cast<FixVector3>(&obj);
  return other != nullptr && *other == *this;
}

Fix64 FixVector3::Magnitude(const FixVector3& a) { return Fix64::Sqrt(SqrMagnitude(a)); }

void FixVector3::Normalize() {
  const Fix64 s = SqrMagnitude(*this);
  if (s <= Fix64::Zero) return;
  const Fix64 m = Fix64::Sqrt(s);
  if (m < 0) return;
  // Truncation costs more as length grows: for (1000, 0, 0) the inverse is raw 4, so x ends at raw
  // 4000 instead of 4096.
  const Fix64 inv = 1 / m;
  x = x * inv;
  y = y * inv;
  z = z * inv;
}

FixVector3 FixVector3::GetNormalized() const {
  FixVector3 v(*this);
  v.Normalize();
  return v;
}

std::string FixVector3::ToString() const { return Wrenfel::Format("x:{0} y:{1} z:{2}", x, y, z); }
