#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "FixMath/Decimal.h"
#include "FixMath/Fix64.h"
#include "engine/core/Culture.h"
#include "engine/core/TestSupport.h"

namespace {

using Wrenfel::Decimal;

class DecimalTest : public engine::testing::EngineTest {};

TEST_F(DecimalTest, TextKeepsTheScale) {
  struct Case {
    Decimal value;
    const char* text;
  };
  const Case cases[] = {
      {Decimal(), "0"},
      {Decimal(150, 0, 0, false, 2), "1.50"},
      {Decimal(5, 0, 0, true, 3), "-0.005"},
      {Decimal(0, 0, 0, true, 2), "0.00"},  // zero has no sign
      {Decimal(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {Decimal(0xffffffffu, 0xffffffffu, 0xffffffffu, false, 28), "7.9228162514264337593543950335"},
      {Decimal(0xffffffffu, 0xffffffffu, 0xffffffffu, true, 0), "-79228162514264337593543950335"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.ToString(), c.text);
  engine::Culture::SetCurrent({"x", ",", ".", "~", "%"});
  EXPECT_EQ(Decimal(150, 0, 0, true, 2).ToString(), "~1,50");
  EXPECT_THROW(Decimal(1, 0, 0, false, 29), std::out_of_range);
}

TEST_F(DecimalTest, ProductsRoundOnlyWhenTheMantissaOverflows) {
  // Exact while the mantissa fits: -1.25 * 4096 = -5120.00 with the scale kept.
  EXPECT_EQ((Decimal(125, 0, 0, true, 2) * 4096).ToString(), "-5120.00");
  EXPECT_EQ((Decimal(125, 0, 0, false, 2) * -3).ToString(), "-3.75");

  // 2.4414062499999999999999999999 * 4096 = 9999.99999999999999999999999959 needs 107 bits: the
  // scale drops by four and the value rounds to 10000, so the truncated integer is 10000, not 9999.
  const Decimal justBelow(4161798143u, 364403406u, 1323488980u, false, 28);
  ASSERT_EQ(justBelow.ToString(), "2.4414062499999999999999999999");
  const Decimal product = justBelow * 4096;
  EXPECT_EQ(product.ToString(), "10000.000000000000000000000000");
  EXPECT_EQ(static_cast<int64_t>(product), 10000);
  EXPECT_EQ(Fix64(justBelow).RawValue(), 10000);

  // The largest mantissa at scale 28 times a small factor needs one digit less: * 2 and * 10 drop
  // a 0 and stay exact.
  const Decimal max28(0xffffffffu, 0xffffffffu, 0xffffffffu, false, 28);
  EXPECT_EQ((max28 * 2).ToString(), "15.845632502852867518708790067");
  EXPECT_EQ((max28 * 10).ToString(), "79.228162514264337593543950335");
  // * 3 = 23.7684487542793012780631851005: the dropped 5 is a tie, ...100 is even and stays.
  EXPECT_EQ((max28 * 3).ToString(), "23.768448754279301278063185100");
  // * 7 = 55.4597137599850363154807652345: the dropped 5 is a tie, ...234 is even and stays.
  EXPECT_EQ((max28 * 7).ToString(), "55.459713759985036315480765234");
  // * 9 = 71.3053462628379038341895553015: ...301 is odd and rounds up.
  EXPECT_EQ((max28 * 9).ToString(), "71.305346262837903834189555302");

  EXPECT_THROW(Decimal(0xffffffffu, 0xffffffffu, 0xffffffffu, false, 0) * 2, std::overflow_error);
}

TEST_F(DecimalTest, TruncationToInt64) {
  struct Case {
    Decimal value;
    int64_t whole;
  };
  const Case cases[] = {
      {Decimal(199, 0, 0, false, 2), 1},
      {Decimal(199, 0, 0, true, 2), -1},
      {Decimal(std::numeric_limits<int64_t>::max()), std::numeric_limits<int64_t>::max()},
      {Decimal(std::numeric_limits<int64_t>::min()), std::numeric_limits<int64_t>::min()},
      // -9223372036854775808.5 truncates to the smallest value and is in range.
      {Decimal(5, 0, 5, true, 1), std::numeric_limits<int64_t>::min()},
  };
  for (const auto& c : cases) EXPECT_EQ(static_cast<int64_t>(c.value), c.whole) << c.value.ToString();
  EXPECT_THROW(static_cast<int64_t>(Decimal(0, 0x80000000u, 0, false, 0)), std::overflow_error);  // 2^63
  EXPECT_THROW(static_cast<int64_t>(Decimal(1, 0, 1, true, 0)), std::overflow_error);
}

}  // namespace
