/*
 * Checks a two-component fixed-point vector against worked raws, where raw 4096 stands for 1. The
 * operators come first, then lengths, whose squares and root feed normalization, and last
 * equality, hashing and text. Integer arguments are scaled to whole numbers, while values built
 * with Raw are taken as they are.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>

#include "FixMath/FixVector2.h"
#include "FixMath/FixVector3.h"
#include "FixPrinters.h"
#include "engine/core/Culture.h"
#include "engine/core/TestSupport.h"

namespace {

class FixVector2Test : public engine::testing::EngineTest {};

TEST_F(FixVector2Test, ConstructorsAndIndexer) {
  EXPECT_EQ(FixVector2(), FixVector2::Zero);
  EXPECT_EQ(FixVector2(3, 4), FixVector2(Fix64(3), Fix64(4)));
  EXPECT_EQ(FixVector2(Raw(1), 4), FixVector2(Raw(1), Raw(16384)));

  FixVector2 v(Raw(10), Raw(20));
  EXPECT_EQ(v[0], Raw(10));
  EXPECT_EQ(v[1], Raw(20));
  // Index 0 selects x; the other indices tried here, even -1 and 5, read y, and writing through 2
  // changes y too.
  EXPECT_EQ(v[5], Raw(20));
  EXPECT_EQ(v[-1], Raw(20));
  v[2] = Raw(99);
  EXPECT_EQ(v, FixVector2(Raw(10), Raw(99)));
  v[0] = Raw(7);
  EXPECT_EQ(v.x, Raw(7));
  const FixVector2 copy(v);
  EXPECT_EQ(copy, v);
}

TEST_F(FixVector2Test, ComponentwiseOperators) {
  const FixVector2 a(Raw(6144), Raw(-4096));
  const FixVector2 b(Raw(1), Raw(2));
  EXPECT_EQ(a + b, FixVector2(Raw(6145), Raw(-4094)));
  EXPECT_EQ(a - b, FixVector2(Raw(6143), Raw(-4098)));
  // The scalar 1 is subtracted from both components, as raw 4096.
  EXPECT_EQ(a - 1, FixVector2(Raw(2048), Raw(-8192)));
  EXPECT_EQ(a * Raw(2048), FixVector2(Raw(3072), Raw(-2048)));
  EXPECT_EQ(Raw(2048) * a, a * Raw(2048));
  EXPECT_EQ(a / Fix64(2), FixVector2(Raw(3072), Raw(-2048)));
  EXPECT_EQ(a / Fix64::Zero, FixVector2::Zero);
  EXPECT_TRUE(a != b);
  EXPECT_FALSE(a != a);
}

TEST_F(FixVector2Test, LengthsWorkedValues) {
  const FixVector2 v(3, 4);
  EXPECT_EQ(FixVector2::SqrMagnitude(v), Raw(102400));
  EXPECT_EQ(FixVector2::Magnitude(v), Raw(20480));
  EXPECT_EQ(FixVector2::Distance(FixVector2(0, 0), v), Raw(20480));
  EXPECT_EQ(FixVector2::Distance(v, FixVector2(0, 0)), Raw(20480));
  // Each square is shifted on its own: (1 * 1) >> 12 is 0 twice.
  EXPECT_EQ(FixVector2::SqrMagnitude(FixVector2(Raw(1), Raw(1))), Raw(0));
}

TEST_F(FixVector2Test, Normalize) {
  FixVector2 v(3, 4);
  const FixVector2 copy = v.GetNormalized();
  EXPECT_EQ(v, FixVector2(3, 4));
  // The length raw 20480 gives the inverse 4096 * 4096 / 20480 = 819, rounded down from 819.2, so
  // x is 12288 * 819 / 4096 = 2457 and the normalized length falls just short of 1.
  EXPECT_EQ(copy, FixVector2(Raw(2457), Raw(3276)));  // inverse length raw 819
  v.Normalize();
  EXPECT_EQ(v, copy);

  FixVector2 zero;
  zero.Normalize();
  EXPECT_EQ(zero, FixVector2::Zero);

  // A squared length that wraps negative reaches the square root, which rejects it.
  FixVector2 huge(Raw(3037000500), Raw(0));
  // 3037000500 squared is just above 2^63 - 1, so the raw product is already negative when it is
  // shifted.
  ASSERT_LT(FixVector2::SqrMagnitude(huge), Fix64::Zero);
  EXPECT_THROW(huge.Normalize(), Wrenfel::ArithmeticError);
  EXPECT_THROW(FixVector2::Magnitude(huge), Wrenfel::ArithmeticError);
}

TEST_F(FixVector2Test, EqualityHashAndText) {
  const FixVector2 v(Raw(6144), Raw(-8192));
  EXPECT_TRUE(v.Equals(std::any(FixVector2(Raw(6144), Raw(-8192)))));
  EXPECT_FALSE(v.Equals(std::any(FixVector2(Raw(6144), Raw(0)))));
  // A three-component vector does not equal this one, even with the same x and y.
  EXPECT_FALSE(v.Equals(std::any(FixVector3(Raw(6144), Raw(-8192), Raw(0)))));
  EXPECT_FALSE(v.Equals(std::any()));

  EXPECT_EQ(v.GetHashCode(), Raw(6144).GetHashCode() + Raw(-8192).GetHashCode());
  // The sum wraps at 32 bits: 0x7fffffff + 1.
  EXPECT_EQ(FixVector2(Raw(0x7fffffff), Raw(1)).GetHashCode(), static_cast<int32_t>(0x80000000u));
  EXPECT_EQ(std::hash<FixVector2>()(v), std::hash<FixVector2>()(FixVector2(v)));

  EXPECT_EQ(FixVector2(Fix64(1.5), Fix64(-2)).ToString(), "x:1.5 y:-2");
  engine::Culture::SetCurrent({"de", ",", ".", "-", "%"});
  EXPECT_EQ(FixVector2(Fix64(1.5), Fix64(-2)).ToString(), "x:1,5 y:-2");
}

}  // namespace
