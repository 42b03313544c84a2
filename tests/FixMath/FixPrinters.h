#pragma once
// GoogleTest printers that show the raw of every fixed-point value, so a failure reads
// "raw 4095 (0.99975586)" rather than a byte dump.
#include <ostream>

#include "FixMath/Fix64.h"
#include "FixMath/FixVector2.h"
#include "FixMath/FixVector3.h"

inline void PrintTo(const Fix64& v, std::ostream* os) {
  *os << "raw " << v.RawValue() << " (" << static_cast<double>(v) << ")";
}

inline void PrintTo(const FixVector2& v, std::ostream* os) {
  *os << "(raw " << v.x.RawValue() << ", raw " << v.y.RawValue() << ")";
}

inline void PrintTo(const FixVector3& v, std::ostream* os) {
  *os << "(raw " << v.x.RawValue() << ", raw " << v.y.RawValue() << ", raw " << v.z.RawValue() << ")";
}

inline Fix64 Raw(int64_t raw) { return Fix64::FromRaw(raw); }
