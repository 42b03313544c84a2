#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "Log/Format.h"
#include "engine/core/Culture.h"
#include "engine/core/TestSupport.h"

namespace probe {
struct Point {
  int x, y;
};
std::string ToText(const Point& p) { return Wrenfel::Format("({0}, {1})", p.x, p.y); }

struct Money {
  long long cents;
};
std::string ToText(const Money& m, std::string_view format) {
  return format == "short" ? std::to_string(m.cents / 100) : Wrenfel::FormatNumber(m.cents / 100.0, "F2");
}
}  // namespace probe

namespace Wrenfel {
namespace {

class FormatTest : public engine::testing::EngineTest {};

TEST_F(FormatTest, PlaceholdersWidthsAndEscapes) {
  struct Case {
    const char* pattern;
    const char* expected;
  };
  const Case cases[] = {
      {"{0} and {1}", "a and 7"},
      {"{1}{0}{1}", "7a7"},
      {"[{0,3}]", "[  a]"},
      {"[{0,-3}]", "[a  ]"},
      {"[{1,-5:X4}]", "[0007 ]"},
      {"[{1,2}]", "[ 7]"},
      {"[{0,0}]", "[a]"},
      {"[{0 , -3 }]", "[a  ]"},
      {"{{{0}}}", "{a}"},
      {"}}{{", "}{"},
      {"no placeholders", "no placeholders"},
      {"", ""},
      {"{0:ignored}", "a"},  // non-numbers ignore a format
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.pattern, "a", 7), c.expected) << c.pattern;
}

TEST_F(FormatTest, WidthCountsCharactersNotBytes) { EXPECT_EQ(Format("[{0,4}]", "日本"), "[  日本]"); }

TEST_F(FormatTest, BadPatternsThrowFormatError) {
  const char* bad[] = {"{2}", "{",    "}",     "a{0",   "{0",    "x}y",     "{ 0}",       "{-1}",
                       "{a}", "{0,}", "{0,x}", "{0:{}", "{0 x}", "{0,5 x}", "{99999999}", "{0,99999999}"};
  for (const char* pattern : bad) {
    EXPECT_THROW(Format(pattern, 1, 2), FormatError) << pattern;
  }
  EXPECT_THROW(Format("{0}"), FormatError);
  try {
    Format("{3}", 1);
    FAIL();
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "Format error: index 3 is not below the number of arguments (1) at position 0");
  }
}

TEST_F(FormatTest, ValuesOfEveryKind) {
  const char* nullText = nullptr;
  std::string text = "s";
  std::optional<std::string> none;
  std::optional<int> some = 5;
  EXPECT_EQ(
      Format("{0}|{1}|{2}|{3}|{4}|{5}|{6}", text, std::string_view("v"), "lit", nullText, true, false, 'c'),
      "s|v|lit||True|False|c");
  EXPECT_EQ(Format("{0}|{1}|{2}", none, some, nullptr), "|5|");
  EXPECT_EQ(Format("{0}|{1:short}|{2}", probe::Point{1, -2}, probe::Money{1234}, probe::Money{1234}),
            "(1, -2)|12|12.34");
  enum class Color { Red = 3 };
  EXPECT_EQ(Format("{0}", Color::Red), "3");
}

TEST_F(FormatTest, IntegerFormats) {
  struct Case {
    long long value;
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {0, "", "0"},
      {-42, "", "-42"},
      {42, "D5", "00042"},
      {-42, "D5", "-00042"},
      {42, "d", "42"},
      {255, "X", "FF"},
      {255, "x4", "00ff"},
      {1234567, "N", "1,234,567.00"},
      {-1234567, "N0", "-1,234,567"},
      {123, "N1", "123.0"},
      {1234, "F", "1234.00"},
      {1234, "F0", "1234"},
      {-5, "F3", "-5.000"},
      {12345, "E", "1.234500E+004"},
      {12345, "e2", "1.23e+004"},
      {12355, "E2", "1.24E+004"},  // integers round half away from zero
      {0, "E2", "0.00E+000"},
      {12345, "G", "12345"},
      {12345, "G2", "1.2E+04"},
      {99999, "G3", "1E+05"},
      {123, "G5", "123"},
      {1, "P", "100.00 %"},
      {-12, "P0", "-1,200 %"},
      {7, "R", "7"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatNumber(c.value, c.format), c.expected) << c.value << " " << c.format;
}

TEST_F(FormatTest, HexWritesTheTypesTwosComplement) {
  EXPECT_EQ(FormatNumber(int8_t{-1}, "X"), "FF");
  EXPECT_EQ(FormatNumber(int16_t{-2}, "X"), "FFFE");
  EXPECT_EQ(FormatNumber(-1, "X"), "FFFFFFFF");
  EXPECT_EQ(FormatNumber(int64_t{-1}, "x"), "ffffffffffffffff");
  EXPECT_EQ(FormatNumber(std::numeric_limits<int64_t>::min(), ""), "-9223372036854775808");
  EXPECT_EQ(FormatNumber(std::numeric_limits<uint64_t>::max(), "N0"), "18,446,744,073,709,551,615");
  EXPECT_EQ(FormatNumber(uint8_t{200}, ""), "200");  // bytes are numbers, not characters
}

TEST_F(FormatTest, FloatingPointFormats) {
  struct Case {
    double value;
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {0.0, "", "0"},
      {-0.0, "", "-0"},
      {1.5, "", "1.5"},
      {0.1, "", "0.1"},
      {0.1 + 0.2, "", "0.30000000000000004"},
      {1.0 / 3, "", "0.3333333333333333"},
      {-60.0, "", "-60"},
      {1e16, "", "10000000000000000"},
      {1e17, "", "1E+17"},
      {1.5e300, "", "1.5E+300"},
      {0.0001, "", "0.0001"},
      {0.00001, "", "1E-05"},
      {1.25e-7, "r", "1.25e-07"},
      {3.14159, "F2", "3.14"},
      {2.5, "F0", "2"},  // exact ties go to the even digit
      {0.125, "F2", "0.12"},
      {2.675, "F2", "2.67"},  // 2.675 is stored just below the tie
      {-0.001, "F2", "-0.00"},
      {1234567.891, "N", "1,234,567.89"},
      {0.5, "N0", "0"},
      {999.999, "N2", "1,000.00"},
      {1234.5678, "E", "1.234568E+003"},
      {-0.000123, "E2", "-1.23E-004"},
      {1234.5678, "G", "1234.5678"},
      {1234.5678, "G2", "1.2E+03"},
      {0.000012345, "G3", "1.23E-05"},
      {100, "G3", "100"},
      {0.256, "P", "25.60 %"},
      {-0.5, "P0", "-50 %"},
      {0.00125, "P1", "0.1 %"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatNumber(c.value, c.format), c.expected) << c.value << " " << c.format;
}

TEST_F(FormatTest, FloatsUseTheirOwnShortestForm) {
  EXPECT_EQ(FormatNumber(0.1f), "0.1");
  EXPECT_EQ(FormatNumber(1.0f / 3), "0.33333334");
  EXPECT_EQ(FormatNumber(1e8f), "100000000");
  EXPECT_EQ(FormatNumber(1e9f), "1E+09");
  EXPECT_EQ(FormatNumber(0.1f, "F10"), "0.1000000015");
  EXPECT_EQ(Format("{0}", 3.5f), "3.5");
}

TEST_F(FormatTest, SpecialFloatingPointValues) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(FormatNumber(inf), "Infinity");
  EXPECT_EQ(FormatNumber(-inf, "F2"), "-Infinity");
  EXPECT_EQ(FormatNumber(std::numeric_limits<double>::quiet_NaN(), "E"), "NaN");
}

TEST_F(FormatTest, NumberFormatsANumberCannotApplyThrow) {
  EXPECT_THROW(FormatNumber(1.5, "X"), FormatError);
  EXPECT_THROW(FormatNumber(1.5, "D2"), FormatError);
  EXPECT_THROW(FormatNumber(1, "Q"), FormatError);
  EXPECT_THROW(FormatNumber(1, "0.00"), FormatError);
  EXPECT_THROW(FormatNumber(1, "F100"), FormatError);
  EXPECT_THROW(Format("{0:C}", 5), FormatError);
}

TEST_F(FormatTest, NumbersFollowTheCurrentCulture) {
  engine::CultureInfo german;
  german.name = "de-DE";
  german.decimalSeparator = ",";
  german.groupSeparator = ".";
  engine::Culture::SetCurrent(german);
  EXPECT_EQ(Format("{0}|{1:N2}|{2:F1}|{3:E1}", 1.5, 1234567.891, -2.25, 15000.0),
            "1,5|1.234.567,89|-2,2|1,5E+004");
  EXPECT_EQ(FormatNumber(1234567, "N0"), "1.234.567");
  engine::Culture::ResetForTests();
  EXPECT_EQ(Format("{0}", 1.5), "1.5");
}

}  // namespace
}  // namespace Wrenfel
