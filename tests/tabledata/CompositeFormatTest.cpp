/*
 * Checks the text that Format builds from a pattern with numbered placeholders, and the patterns
 * it refuses. The tests are tables walked by a loop. In the first two, Format runs while the table
 * is being built, so an unexpected FormatError ends the test before any row is compared. The third
 * calls it inside the check and names the pattern that failed to throw.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "tabledata/CompositeFormat.h"

namespace quillet {
namespace {

// An enum is written as its underlying number, so Dark gives "2" and not its name.
enum class Shade : int32_t { Dark = 2 };

struct Point {
  int x, y;
};
// Lets Format write a Point. It is found through the argument's namespace, so it has to stay
// beside the type.
std::string ToText(const Point& p, std::string_view) {
  return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}

TEST(QuilletCompositeFormat, FillsPlaceholders) {
  const std::string name = "Items";
  struct Case {
    std::string got, want;
  };
  // "{{{0}}}" reads as an escaped brace, the placeholder and another escaped brace. A width is a
  // minimum, and a negative one aligns left. D3 counts digits without the sign, so -5 gives
  // "-005". X follows the argument's own size: an int8_t of -1 is "FF".
  const Case cases[] = {
      {Format("{0} and {1} and {0}", name, 7), "Items and 7 and Items"},
      {Format("{{{0}}}", 1), "{1}"},
      {Format("[{0,5}][{0,-5}]", "ab"), "[   ab][ab   ]"},
      {Format("[{0,3}]", "\xC3\xA9"), "[  \xC3\xA9]"},  // width counts characters, not bytes
      {Format("[{0,2}]", "longer"), "[longer]"},
      {Format("{0:D4} {1:D3} {2:X} {3:x4} {4:X}", 42, -5, 255, 10, int8_t{-1}), "0042 -005 FF 000a FF"},
      {Format("{0} {1}", uint64_t{18446744073709551615ull}, int64_t{-9223372036854775807 - 1}),
       "18446744073709551615 -9223372036854775808"},
      {Format("{0} {1} {2:F2} {3:F0}", 0.1f, 2.5, 3.14159, 2.5), "0.1 2.5 3.14 2"},
      {Format("{0} {1} {2} {3}", true, false, Shade::Dark, Point{1, 2}), "True False 2 (1,2)"},
      {Format("no placeholders"), "no placeholders"},
      {Format("[{0}]", static_cast<const char*>(nullptr)), "[]"},  // a null text is the empty text
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// The table tool writes numbers as the rest of the project does (engine/core/NumberFormat.h).
TEST(QuilletCompositeFormat, NumbersAreWrittenAsEverywhereElse) {
  struct Case {
    std::string got, want;
  };
  // The exponent's length depends on the format: E2 writes at least three digits, G3 two. P
  // multiplies by 100 before rounding.
  const Case cases[] = {
      {Format("{0}", 1000000.0), "1000000"},
      {Format("{0}", std::numeric_limits<double>::quiet_NaN()), "NaN"},
      {Format("{0}", -std::numeric_limits<float>::infinity()), "-Infinity"},
      {Format("{0:N0}", 1234567), "1,234,567"},
      {Format("{0:E2}", 1234.5), "1.23E+003"},
      {Format("{0:P}", 0.256), "25.60 %"},
      {Format("{0:G3}", 1234.5), "1.23E+03"},
      {Format("{0:#,##0.0}", 1234.56), "1,234.6"},
      {Format("{0:C}", 5), "¤5.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// One argument is passed, so {1} is already out of range. The last three are well formed but ask
// for too large a width, an unknown format letter and too many decimals.
TEST(QuilletCompositeFormat, MalformedPatternsAreFormatErrors) {
  for (const char* pattern : {"{1}", "{", "}", "{0", "{x}", "{}", "{0,}", "{0,-}", "{0:D{}", "a } b",
                              "{0,1000000}", "{0:Q}", "{0:F100}"}) {
    EXPECT_THROW(Format(pattern, 5), FormatError) << pattern;
  }
}

}  // namespace
}  // namespace quillet
