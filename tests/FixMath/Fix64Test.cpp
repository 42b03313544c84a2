/*
 * Pins the behaviour of a fixed-point number whose stored integer, the raw, is the value times
 * 4096, so raw 6144 means 1.5. Tables of worked cases compare results with exact raws, which makes
 * a change of a single unit visible, and one long sweep checks arithmetic, roots and trigonometry
 * against double within stated tolerances. The text tests depend on the current culture, which is
 * shared state, so a test that expects a decimal comma sets it before formatting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>

#include "FixMath/Fix64.h"
#include "FixPrinters.h"
#include "engine/core/Culture.h"
#include "engine/core/TestSupport.h"

namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

class Fix64Test : public engine::testing::EngineTest {};

// Returns the message of a thrown ArithmeticError, so one string comparison checks both the
// exception type and its text. An exception of an unrelated type escapes and fails the test.
template <class F>
std::string ErrorText(F&& f) {
  try {
    f();
  } catch (const Wrenfel::ArithmeticError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST_F(Fix64Test, ConversionsFromNumbers) {
  struct Case {
    const char* what;
    Fix64 value;
    int64_t raw;
  };
  // Integers are scaled by 4096 and wrap at 64 bits: 2^51 * 2^12 is 2^63, which reads as the
  // minimum, and 2^52 * 2^12 leaves 0. Floating-point input saturates instead, turns NaN into 0
  // and drops the fraction of a raw unit: 1.00012 * 4096 is about 4096.49 and gives 4096.
  const Case cases[] = {
      {"int 3", Fix64(3), 12288},
      {"int -1", Fix64(-1), -4096},
      {"long 2^51 wraps", Fix64(int64_t{1} << 51), kMin},
      {"long 2^52 wraps to zero", Fix64(int64_t{1} << 52), 0},
      {"float 1.5", Fix64(1.5f), 6144},
      {"double -1.5", Fix64(-1.5), -6144},
      {"float truncates toward zero", Fix64(-0.0001f), 0},
      {"double truncates toward zero", Fix64(1.00012), 4096},
      {"double below zero truncates up", Fix64(-1.00012), -4096},
      {"NaN", Fix64(std::numeric_limits<double>::quiet_NaN()), 0},
      {"float infinity", Fix64(std::numeric_limits<float>::infinity()), kMax},
      {"double minus infinity", Fix64(-std::numeric_limits<double>::infinity()), kMin},
      {"double beyond range", Fix64(1e300), kMax},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, Raw(c.raw)) << c.what;
}

TEST_F(Fix64Test, ConversionsToNumbers) {
  // Conversion to an integer rounds down, unlike the conversion from double: raw -2048 is -0.5 and
  // becomes -1, while raw 8191, just below 2, becomes 1.
  EXPECT_EQ(static_cast<int64_t>(Raw(-2048)), -1);
  EXPECT_EQ(static_cast<int64_t>(Raw(-4096)), -1);
  EXPECT_EQ(static_cast<int64_t>(Raw(8191)), 1);
  EXPECT_EQ(static_cast<float>(Raw(6144)), 1.5f);
  EXPECT_EQ(static_cast<double>(Raw(1)), 0.000244140625);
  EXPECT_EQ(static_cast<double>(Raw(kMin)), -2251799813685248.0);
}

TEST_F(Fix64Test, OperatorsWorkedValues) {
  struct Case {
    const char* what;
    Fix64 result;
    int64_t raw;
  };
  const Fix64 half(0.5f);
  // A product is shifted right by 12 and so rounds down, while a quotient truncates toward zero:
  // -6145 * 4097 / 4096 is about -6146.5 and gives -6147, but -7 * 4096 / 8192 is -3.5 and gives
  // -3. Division by zero yields 0 and remainder by zero yields the left operand. A plain number is
  // converted first, so 0.00001 is already raw 0 when it multiplies One.
  const Case cases[] = {
      {"One / 3", Fix64::One / 3, 1365},
      {"One / 3 * 3", Fix64::One / 3 * 3, 4095},
      {"x / Zero", Fix64(7) / Fix64::Zero, 0},
      {"x % Zero", Fix64(7) % Fix64::Zero, 7 * 4096},
      {"2.0f - 0.5", 2.0f - half, 6144},
      {"0.5 - 2.0", half - 2.0, -6144},
      {"1 / 4: integer on the left", 1 / Fix64(4), 1024},
      {"4 / 1: integer on the right", Fix64(4) / 1, 16384},
      {"float on the left", 3.0f * half, 6144},
      {"double operand truncated first", Fix64::One * 0.00001, 0},
      {"1.5 * 1.5", Raw(6144) * Raw(6144), 9216},
      {"-1.5 * 1.5 rounds down", Raw(-6145) * Raw(4097), -6147},
      {"-7 / 2 truncates toward zero", Raw(-7) / Fix64(2), -3},
      {"remainder has the sign of x", Fix64(-7) % Fix64(3), -4096},
      {"remainder, negative divisor", Fix64(7) % Fix64(-3), 4096},
      {"2.5 % 1", Raw(10240) % Fix64::One, 2048},
      {"negation", -Raw(6144), -6144},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, Raw(c.raw)) << c.what;
}

// The raws at the edges, where every operation wraps instead of saturating or trapping.
TEST_F(Fix64Test, BoundaryRawsWrap) {
  struct Case {
    const char* what;
    Fix64 result;
    int64_t raw;
  };
  // Intermediate results wrap before the final shift or division. Raw 2^31 squared is 2^62 and
  // still fits, while raw 2^51 squared is 2^102 and leaves 0. A dividend is first multiplied by
  // 4096, so raw 2^51 turns into -2^63 and, divided by 4096, into -2^51. Shift counts use their
  // low six bits, so 64 acts as 0 and 65 as 1.
  const Case cases[] = {
      {"max + tiny", Raw(kMax) + Raw(1), kMin},
      {"min - tiny", Raw(kMin) - Raw(1), kMax},
      {"-min", -Raw(kMin), kMin},
      {"Abs(min)", Fix64::Abs(Raw(kMin)), kMin},
      {"2^39 * 2^39: product of raws wraps to 0", Raw(int64_t{1} << 51) * Raw(int64_t{1} << 51), 0},
      {"2^19 * 2^19 = 2^38, last exact square", Raw(int64_t{1} << 31) * Raw(int64_t{1} << 31),
       int64_t{1} << 50},
      {"integer factor multiplies as a raw", Raw(int64_t{1} << 40) * 8192, 0},
      {"dividend of 2^39 wraps", Raw(int64_t{1} << 51) / Fix64::One, -(int64_t{1} << 51)},
      {"wrapped min / -tiny wraps to itself", Raw(int64_t{1} << 51) / Raw(-1), kMin},
      {"min % -tiny", Raw(kMin) % Raw(-1), 0},
      {"max / max: the dividend wraps to -4096", Raw(kMax) / Raw(kMax), 0},
      {"shift left by 64 is by 0", Raw(5) << 64, 5},
      {"shift right is arithmetic", Raw(-5) >> 1, -3},
      {"shift right by 65 is by 1", Raw(-5) >> 65, -3},
      {"shift left into the sign", Raw(1) << 63, kMin},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, Raw(c.raw)) << c.what;
}

TEST_F(Fix64Test, RoundingAndSign) {
  struct Case {
    int64_t raw;
    int64_t floor, ceiling, abs;
    int sign;
  };
  // Floor clears the low 12 bits, so raw -1 goes down to -4096. Ceiling moves up to the next
  // multiple of 4096 unless the raw already is one; for kMax that multiple is 2^63, one more than
  // fits.
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {1, 0, 4096, 1, 1},
      {-1, -4096, 0, 1, -1},
      {4096, 4096, 4096, 4096, 1},
      {-4096, -4096, -4096, 4096, -1},
      {6144, 4096, 8192, 6144, 1},
      {-6144, -8192, -4096, 6144, -1},
      {kMax, kMax & ~int64_t{4095}, kMin, kMax, 1},  // the ceiling wraps
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("raw " + std::to_string(c.raw));
    EXPECT_EQ(Fix64::Floor(Raw(c.raw)), Raw(c.floor));
    EXPECT_EQ(Fix64::Ceiling(Raw(c.raw)), Raw(c.ceiling));
    EXPECT_EQ(Fix64::Abs(Raw(c.raw)), Raw(c.abs));
    EXPECT_EQ(Fix64::Sign(Raw(c.raw)), c.sign);
  }
}

TEST_F(Fix64Test, ComparisonsAndIdentity) {
  EXPECT_TRUE(Raw(-1) < Fix64::Zero);
  EXPECT_TRUE(Raw(4097) > 1);
  EXPECT_FALSE(Raw(4096) > 1);
  EXPECT_TRUE(Raw(4095) < 1);
  EXPECT_TRUE(Raw(6143) < 1.5f);
  EXPECT_TRUE(Raw(6144) > 1.4999f);  // 1.4999f converts to raw 6143
  EXPECT_TRUE(Raw(3) <= Raw(3));
  EXPECT_TRUE(Raw(kMin) < Raw(kMax));

  EXPECT_EQ(Raw(5).CompareTo(Raw(9)), -1);
  EXPECT_EQ(Raw(9).CompareTo(Raw(9)), 0);
  // The ends of the range need a real comparison: kMax - kMin wraps to -1, so a result taken from
  // the sign of a difference would be reversed.
  EXPECT_EQ(Raw(kMax).CompareTo(Raw(kMin)), 1);

  EXPECT_TRUE(Raw(9).Equals(Raw(9)));
  EXPECT_TRUE(Raw(9).Equals(std::any(Raw(9))));
  EXPECT_FALSE(Raw(9).Equals(std::any(Raw(8))));
  EXPECT_FALSE(Raw(9).Equals(std::any(int64_t{9})));
  EXPECT_FALSE(Raw(9).Equals(std::any()));

  // The hash is the low 32 bits XORed with the high 32 bits: 2 ^ 1 is 3, and the equal halves of
  // -1 cancel to 0.
  EXPECT_EQ(Raw(0x0000000100000002).GetHashCode(), 3);
  EXPECT_EQ(Raw(-1).GetHashCode(), 0);
  EXPECT_EQ(Raw(kMin).GetHashCode(), static_cast<int32_t>(0x80000000u));
  EXPECT_EQ(std::hash<Fix64>()(Raw(7)), std::hash<Fix64>()(Raw(7)));
  std::unordered_set<Fix64> set{Raw(1), Raw(2), Raw(1)};
  EXPECT_EQ(set.size(), 2u);
}

TEST_F(Fix64Test, PowHalvesTheExponent) {
  EXPECT_EQ(Fix64::Pow(Raw(8192), 3), Raw(32768));
  EXPECT_EQ(Fix64::Pow(Raw(6144), 1), Raw(6144));
  EXPECT_EQ(Fix64::Pow(Raw(6144), 2), Raw(9216));
  // 1.5^5: t = 1.5^2 = 9216; odd: ((6144 * 9216) >> 12) * 9216 >> 12 = 13824 * 9216 >> 12.
  EXPECT_EQ(Fix64::Pow(Raw(6144), 5), Raw(31104));
  EXPECT_EQ(Fix64::Pow(Raw(-8192), 3), Raw(-32768));
  // An exponent below 1 is refused, so even the power 0 throws instead of giving 1.
  EXPECT_THROW(Fix64::Pow(Raw(8192), 0), std::invalid_argument);
  EXPECT_THROW(Fix64::Pow(Raw(8192), -2), std::invalid_argument);
}

TEST_F(Fix64Test, SqrtWorkedValuesAndErrors) {
  struct Case {
    int64_t raw, root;
  };
  // A root can end one unit above the rounded-down value: for raw 1023 the exact root is about
  // 2046.9998 raw units and the result is 2047.
  const Case cases[] = {
      {0, 0}, {1024, 2048}, {4096, 4096}, {1023, 2047}, {409600, 40960}, {102400, 20480}, {1, 64},
  };
  for (const auto& c : cases) EXPECT_EQ(Fix64::Sqrt(Raw(c.raw)), Raw(c.root)) << "raw " << c.raw;

  // The automatic step count: 8 up to raw 409600, 12 up to 4096000, 16 above.
  for (int64_t raw : {int64_t{409600}, int64_t{409601}, int64_t{4096000}, int64_t{4096001}}) {
    const int steps = raw <= 409600 ? 8 : raw <= 4096000 ? 12 : 16;
    EXPECT_EQ(Fix64::Sqrt(Raw(raw)), Fix64::Sqrt(Raw(raw), steps)) << "raw " << raw;
  }
  // Fewer steps leave the estimate above the root; no step at all gives the start (f + 1) / 2.
  EXPECT_EQ(Fix64::Sqrt(Raw(409600 * 4), 0), Raw((409600 * 4 + 4096) / 2));
  // A negative step count behaves like 0. For the value 400 the start is (400 + 1) / 2 = 200.5,
  // far above the root 20.
  EXPECT_EQ(Fix64::Sqrt(Raw(409600 * 4), -3), Raw((409600 * 4 + 4096) / 2));
  EXPECT_GT(Fix64::Sqrt(Raw(409600 * 4), 2), Raw(81920));

  EXPECT_EQ(ErrorText([] { Fix64::Sqrt(Raw(-1)); }), "sqrt error");
  EXPECT_EQ(ErrorText([] { Fix64::Sqrt(Raw(kMin), 3); }), "sqrt error");
  // The start value (f + 1) / 2 wraps negative for the largest raw.
  EXPECT_EQ(ErrorText([] { Fix64::Sqrt(Raw(kMax), 0); }), "Overflow");
}

TEST_F(Fix64Test, TrigonometryWorkedValues) {
  struct Case {
    const char* what;
    Fix64 result;
    int64_t raw;
  };
  // Angles are raws of radians: 6434 is pi/2 and 25736 a full turn. The expected numbers are what
  // the table lookups produce, not ideal values. The exact sine of raw 358 is about 357, yet the
  // result is 392; Asin of 0.5 gives 2113 where pi/6 is about 2145, and Asin of 0 gives 1. Tan
  // returns 0 where the cosine is 0, as does Atan2 for two zeros.
  const Case cases[] = {
      {"Sin 0", Fix64::Sin(Raw(0)), 0},
      {"Sin pi/2", Fix64::Sin(Raw(6434)), 4096},
      {"Sin pi", Fix64::Sin(Raw(12868)), 0},
      {"Sin 3pi/2", Fix64::Sin(Raw(19302)), -4096},
      {"Sin 2pi", Fix64::Sin(Raw(25736)), 0},
      {"Sin -pi/2", Fix64::Sin(Raw(-6434)), -4096},
      {"Sin pi/6 (30 degrees)", Fix64::Sin(Raw(2145)), 2048},
      {"Sin of 5 degrees steps between table entries", Fix64::Sin(Raw(358)), 392},
      {"Sin of 175 degrees uses the entry", Fix64::Sin(Raw(12510)), 357},
      {"Sin of 185 degrees uses the entry", Fix64::Sin(Raw(13226)), -357},
      {"Sin of 355 degrees", Fix64::Sin(Raw(25378)), -357},
      {"Sin of 2pi + pi/2 reduces", Fix64::Sin(Raw(25736 + 6434)), 4096},
      {"Sin of -2pi", Fix64::Sin(Raw(-25736)), 0},
      {"Cos 0", Fix64::Cos(Raw(0)), 4096},
      {"Cos pi", Fix64::Cos(Raw(12868)), -4096},
      {"Tan pi/4", Fix64::Tan(Raw(3217)), 4096},
      {"Tan where the cosine is 0", Fix64::Tan(Raw(6434)), 0},
      {"Asin 0", Fix64::Asin(Raw(0)), 1},
      {"Asin 1", Fix64::Asin(Raw(4096)), 6434},
      {"Asin 0.5", Fix64::Asin(Raw(2048)), 2113},
      {"Asin -0.5", Fix64::Asin(Raw(-2048)), -2113},
      {"Atan 0", Fix64::Atan(Raw(0)), 1},
      {"Atan2(0, 1)", Fix64::Atan2(Raw(0), Fix64::One), 1},
      {"Atan2(1, 0)", Fix64::Atan2(Fix64::One, Raw(0)), 6434},
      {"Atan2(-1, 0)", Fix64::Atan2(-Fix64::One, Raw(0)), -6434},
      {"Atan2(0, -1)", Fix64::Atan2(Raw(0), -Fix64::One), 12867},
      {"Atan2(0, 0)", Fix64::Atan2(Raw(0), Raw(0)), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, Raw(c.raw)) << c.what;
  // The third quadrant mirrors the second and is negated.
  EXPECT_EQ(Fix64::Atan2(-Fix64::One, -Fix64::One), -Fix64::Atan2(Fix64::One, -Fix64::One));
}

TEST_F(Fix64Test, SinOfExtremeAnglesEnds) {
  // The most negative angle is reduced in one step, not by adding 2pi 3.6e14 times.
  const Fix64 s = Fix64::Sin(Raw(kMin));
  // The remainder uses the integer period 25736, because the true 2pi is about 25735.93 raw units
  // and the gap would add up over that many turns. Adding 25736 makes the negative remainder
  // positive, and fmod folds exactly 25736 back to 0.
  const double expected = std::sin(std::fmod(static_cast<double>(kMin % 25736 + 25736), 25736.0) / 4096.0);
  EXPECT_NEAR(static_cast<double>(s), expected, 0.02);
  EXPECT_NEAR(static_cast<double>(Fix64::Sin(Raw(kMax))), std::sin((kMax % 25736) / 4096.0), 0.02);
}

TEST_F(Fix64Test, AsinRejectsMagnitudesAboveOne) {
  EXPECT_EQ(ErrorText([] { Fix64::Asin(Raw(4097)); }), "Bad Asin Input:1.000244140625");
  EXPECT_EQ(ErrorText([] { Fix64::Asin(Fix64(-1.5)); }), "Bad Asin Input:1.5");
  // The number in the message follows the current culture, so the decimal comma has to be set
  // before the call that throws.
  engine::Culture::SetCurrent({"de", ",", ".", "-", "%"});
  EXPECT_EQ(ErrorText([] { Fix64::Asin(Fix64(-1.5)); }), "Bad Asin Input:1,5");
}

// One sweep against double: over a wide range of raws, every operation stays within its stated
// accuracy of the exact result.
TEST_F(Fix64Test, SweepAgainstDouble) {
  // The step gives about 20,000 samples with values from -2^38 to 2^38. Their raws stay below 2^53
  // in magnitude, so double represents each exactly and the round trip can demand equality.
  for (int64_t raw = -(int64_t{1} << 50); raw <= (int64_t{1} << 50); raw += (int64_t{1} << 50) / 9973 + 1) {
    const Fix64 x = Raw(raw);
    const double v = static_cast<double>(raw) / 4096.0;
    ASSERT_EQ(static_cast<double>(x), v);
    ASSERT_EQ(Fix64(v), x);
    ASSERT_EQ(Fix64::Floor(x), Raw(static_cast<int64_t>(std::floor(v)) * 4096));
    const Fix64 y = Raw(raw % 1000003 + 7);
    const double w = static_cast<double>(y.RawValue()) / 4096.0;
    if (std::fabs(static_cast<double>(raw) * static_cast<double>(y.RawValue())) <
        0x1p53) {  // exact in double
      ASSERT_EQ(x * y, Raw(static_cast<int64_t>(std::floor(v * w * 4096.0)))) << raw;
    }
    // The dividend raw is multiplied by 4096, which fits in 64 bits only below the value 2^39,
    // about 5.5e11; 1e11 keeps clear of the wrap.
    if (std::fabs(v) < 1e11) {
      ASSERT_NEAR(static_cast<double>(x / y), std::trunc(v / w * 4096.0) / 4096.0, 1.0 / 4096) << raw;
    }
  }
  // Square roots are exact to a raw unit (down, or one above) up to about 2e8.
  for (double v = 1.0 / 4096; v < 2e8; v *= 1.37) {
    const Fix64 x(v);
    // The exact root comes from the stored raw, not from v, because the conversion has already
    // truncated v.
    const double exact = std::sqrt(static_cast<double>(x.RawValue()) / 4096.0) * 4096.0;
    const int64_t root = Fix64::Sqrt(x).RawValue();
    ASSERT_GE(root, static_cast<int64_t>(std::floor(exact))) << x.RawValue();
    ASSERT_LE(root, static_cast<int64_t>(std::floor(exact)) + 1) << x.RawValue();
  }
  // The table trigonometry stays within about 1/60 over several turns either way (the whole
  // degree counted with pi as 3.14), the arcsine family within about two decimal places.
  for (int64_t raw = -4 * 25736; raw <= 4 * 25736; raw += 37) {
    const double a = static_cast<double>(raw) / 4096.0;
    // 0.0175 is about one degree in radians, and since sine changes no faster than its angle, an
    // angle off by one degree stays within it.
    ASSERT_NEAR(static_cast<double>(Fix64::Sin(Raw(raw))), std::sin(a), 0.0175) << raw;
    ASSERT_NEAR(static_cast<double>(Fix64::Cos(Raw(raw))), std::cos(a), 0.0175) << raw;
  }
  for (int64_t raw = -4096; raw <= 4096; raw += 7) {
    const double a = static_cast<double>(raw) / 4096.0;
    ASSERT_NEAR(static_cast<double>(Fix64::Asin(Raw(raw))), std::asin(a), 0.0125) << raw;
  }
  for (int64_t raw = -40960; raw <= 40960; raw += 61) {
    const double a = static_cast<double>(raw) / 4096.0;
    ASSERT_NEAR(static_cast<double>(Fix64::Atan(Raw(raw))), std::atan(a), 0.0125) << raw;
    // With x fixed at a negative value, the changing sign of y leads through the second and third
    // quadrants.
    ASSERT_NEAR(static_cast<double>(Fix64::Atan2(Raw(raw), Raw(-3000))), std::atan2(a, -3000.0 / 4096),
                0.0125)
        << raw;
  }
}

TEST_F(Fix64Test, DecimalConversions) {
  struct ToCase {
    int64_t raw;
    const char* text;
  };
  // 1/4096 is 244140625 / 10^12, so twelve decimal places express each raw exactly: 1365 *
  // 244140625 is 333251953125, read as 0.333251953125. Trailing zeros do not appear in the text,
  // as 1.5 and 2 show.
  const ToCase toCases[] = {
      {6144, "1.5"},
      {1, "0.000244140625"},
      {-1, "-0.000244140625"},
      {8192, "2"},
      {0, "0"},
      {1365, "0.333251953125"},
      {kMin, "-2251799813685248"},
      {kMax, "2251799813685247.999755859375"},
  };
  for (const auto& c : toCases) {
    EXPECT_EQ(static_cast<Wrenfel::Decimal>(Raw(c.raw)).ToString(), c.text) << "raw " << c.raw;
    EXPECT_EQ(Raw(c.raw).ToString(), c.text) << "raw " << c.raw;
    EXPECT_EQ(Fix64(static_cast<Wrenfel::Decimal>(Raw(c.raw))), Raw(c.raw)) << "round trip of raw " << c.raw;
  }
  const auto third = static_cast<Wrenfel::Decimal>(Raw(1365));
  EXPECT_EQ(third.Scale(), 12);
  EXPECT_EQ(third.Lo(), 1365u * 244140625u % (uint64_t{1} << 32));
  EXPECT_EQ(static_cast<Wrenfel::Decimal>(Raw(8192)).Scale(), 0);

  EXPECT_EQ(Fix64(Fix64::Precision), Raw(1));
  EXPECT_EQ(Fix64(Wrenfel::Decimal(1, 0, 0, true, 4)), Raw(0));  // -0.0001 truncates toward zero
  EXPECT_EQ(Fix64(Wrenfel::Decimal(-3)), Raw(-12288));
}

TEST_F(Fix64Test, DecimalConversionOutOfRangeThrows) {
  // 2^51 scales to 2^63, one above kMax, and throws here, although the int64_t constructor wraps
  // for the same number.
  EXPECT_THROW(Fix64(Wrenfel::Decimal(int64_t{1} << 51)), std::overflow_error);
  EXPECT_EQ(Fix64(Wrenfel::Decimal(-(int64_t{1} << 51))), Raw(kMin));
  EXPECT_THROW(Fix64(Wrenfel::Decimal(0xffffffffu, 0xffffffffu, 0xffffffffu, false, 0)), std::overflow_error);
}

TEST_F(Fix64Test, TextInTheCurrentCulture) {
  engine::Culture::SetCurrent({"de", ",", ".", "-", "%"});
  EXPECT_EQ(Raw(6144).ToString(), "1,5");
  EXPECT_EQ(Raw(-6144).ToString(), "-1,5");
  EXPECT_EQ(ToText(Raw(6144)), "1,5");
  EXPECT_EQ(Raw(6144).ToStringRound(1), "1,5");
}

TEST_F(Fix64Test, ToStringRound) {
  struct Case {
    int64_t raw;
    int places;
    const char* text;
  };
  // The value passes through float, which limits the digits: asking for 15 places still gives
  // 0.33325195, and 2^38 = 274877906944 prints with seven digits and an exponent.
  const Case cases[] = {
      {6144, 0, "2"},            // 1.5: the half goes to the even neighbour
      {10240, 0, "2"},           // 2.5
      {1365, 3, "0.333"},        // 0.333251953125
      {1365, 15, "0.33325195"},  // the float's own shortest text
      {1, 4, "0.0002"},
      {1, 2, "0"},
      {-1, 2, "-0"},  // rounds to a negative zero
      {-6144, 0, "-2"},
      {int64_t{1} << 50, 2, "2.748779E+11"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Raw(c.raw).ToStringRound(c.places), c.text) << c.raw << " to " << c.places;
  EXPECT_THROW(Raw(1).ToStringRound(16), std::out_of_range);
  EXPECT_THROW(Raw(1).ToStringRound(-1), std::out_of_range);
}

}  // namespace
