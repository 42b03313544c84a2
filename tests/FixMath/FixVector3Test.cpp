/*
 * Checks a three-component fixed-point vector against worked raws, through its operators, lengths,
 * interpolation, equality and text. Expected vectors are often written as three raws, so a
 * rounding difference of one unit in a single component fails the comparison.
 */
#include <gtest/gtest.h>

#include <any>

#include "FixMath/FixVector2.h"
#include "FixMath/FixVector3.h"
#include "FixPrinters.h"
#include "engine/core/Culture.h"
#include "engine/core/TestSupport.h"

namespace {

class FixVector3Test : public engine::testing::EngineTest {};

// Takes raws, so V(4096, 0, 0) has an x of 1 while V(1, 0, 0) has the smallest positive one,
// 1/4096.
FixVector3 V(int64_t x, int64_t y, int64_t z) { return FixVector3(Raw(x), Raw(y), Raw(z)); }

TEST_F(FixVector3Test, ConstructorsAndIndexer) {
  EXPECT_EQ(FixVector3(), FixVector3::Zero);
  FixVector3 v = V(10, 20, 30);
  EXPECT_EQ(v[0], Raw(10));
  EXPECT_EQ(v[1], Raw(20));
  EXPECT_EQ(v[2], Raw(30));
  // Index 0 is x and 1 is y; 2 and the out-of-range 7 and -1 all give z.
  EXPECT_EQ(v[7], Raw(30));
  EXPECT_EQ(v[-1], Raw(30));
  v[2] = Raw(99);
  EXPECT_EQ(v[2], Raw(99));
  EXPECT_EQ(v, V(10, 20, 99));
  v[1] = Raw(5);
  EXPECT_EQ(v, V(10, 5, 99));
  EXPECT_EQ(FixVector3(v), v);
}

TEST_F(FixVector3Test, ComponentwiseOperators) {
  const FixVector3 a = V(6144, -4096, 8192);
  const FixVector3 b = V(1, 2, 3);
  EXPECT_EQ(a + b, V(6145, -4094, 8195));
  EXPECT_EQ(a - b, V(6143, -4098, 8189));
  EXPECT_EQ(a * Raw(2048), V(3072, -2048, 4096));
  EXPECT_EQ(Raw(2048) * a, a * Raw(2048));
  EXPECT_EQ(a / Fix64(2), V(3072, -2048, 4096));
  EXPECT_EQ(a / Fix64::Zero, FixVector3::Zero);
  EXPECT_TRUE(a != V(6144, -4096, 8193));
}

TEST_F(FixVector3Test, LengthsAndNormalize) {
  EXPECT_EQ(FixVector3::SqrMagnitude(FixVector3(Fix64(1), Fix64(2), Fix64(2))), Fix64(9));
  EXPECT_EQ(FixVector3::Magnitude(FixVector3(Fix64(1), Fix64(2), Fix64(2))), Fix64(3));

  FixVector3 v(Fix64(3), Fix64(4), Fix64(0));
  // The inverse length is raw 819, as 4096 / 5 is rounded down, and y becomes 16384 * 819 / 4096 =
  // 3276.
  EXPECT_EQ(v.GetNormalized(), V(2457, 3276, 0));
  EXPECT_EQ(v, FixVector3(Fix64(3), Fix64(4), Fix64(0)));
  v.Normalize();
  EXPECT_EQ(v, V(2457, 3276, 0));

  FixVector3 zero;
  zero.Normalize();
  EXPECT_EQ(zero, FixVector3::Zero);

  // Unlike FixVector2, a squared length that wrapped negative leaves the vector as it is.
  FixVector3 huge = V(3037000500, 0, 0);
  ASSERT_LT(FixVector3::SqrMagnitude(huge), Fix64::Zero);
  huge.Normalize();
  EXPECT_EQ(huge, V(3037000500, 0, 0));
  // Magnitude makes no such exception: it takes the root of the negative value, which throws.
  EXPECT_THROW(FixVector3::Magnitude(huge), Wrenfel::ArithmeticError);
}

TEST_F(FixVector3Test, Lerp) {
  // Lerp adds from * (1 - t) and to * t, each rounded down by its own shift. With t = 2 the
  // weights are -1 and 2, so z is 4097 + 8194 = 12291. The odd raws in z make the rounding at one
  // half visible.
  const FixVector3 from = V(0, 4096, -4097);
  const FixVector3 to = V(8192, -4096, 4097);
  EXPECT_EQ(FixVector3::Lerp(from, to, Fix64::Zero), from);
  EXPECT_EQ(FixVector3::Lerp(from, to, Fix64::One), to);
  // Each half is shifted on its own: (-4097 * 2048) >> 12 + (4097 * 2048) >> 12 = -2049 + 2048.
  EXPECT_EQ(FixVector3::Lerp(from, to, Raw(2048)), V(4096, 0, -1));
  // The factor is not clamped.
  EXPECT_EQ(FixVector3::Lerp(from, to, Fix64(2)), V(16384, -12288, 12291));
}

TEST_F(FixVector3Test, EqualityHashAndText) {
  const FixVector3 v = V(6144, -8192, 1);
  EXPECT_TRUE(v.Equals(std::any(V(6144, -8192, 1))));
  EXPECT_FALSE(v.Equals(std::any(V(6144, -8192, 2))));
  EXPECT_FALSE(v.Equals(std::any(FixVector2(Raw(6144), Raw(-8192)))));
  EXPECT_FALSE(v.Equals(std::any()));
  EXPECT_EQ(v.GetHashCode(), Raw(6144).GetHashCode() + Raw(-8192).GetHashCode() + Raw(1).GetHashCode());
  EXPECT_EQ(std::hash<FixVector3>()(v), std::hash<FixVector3>()(V(6144, -8192, 1)));

  EXPECT_EQ(FixVector3(Fix64(1.5), Fix64(-2), Raw(1)).ToString(), "x:1.5 y:-2 z:0.000244140625");
  engine::Culture::SetCurrent({"de", ",", ".", "-", "%"});
  EXPECT_EQ(FixVector3(Fix64(1.5), Fix64(-2), Fix64::Zero).ToString(), "x:1,5 y:-2 z:0");
}

}  // namespace
