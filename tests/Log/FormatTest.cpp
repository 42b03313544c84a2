/*
 * Pins down the exact text that composite patterns and single-number formats produce. Most tests
 * walk a table of inputs and expected strings and stream the input into the failure message, so a
 * failing row can be told apart. Format replaces placeholders with the text of its arguments,
 * while FormatNumber applies one format to one number. Number output follows a current culture
 * that is shared state: the last two tests replace it, and the other expectations presume a
 * decimal point and comma groups.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "Log/Format.h"
#include "engine/core/Culture.h"
#include "engine/core/TestSupport.h"

namespace probe {
// Format can reach ToText for this type only through argument-dependent lookup, so the overload
// has to stay in the same namespace as the type.
struct Point {
  int x, y;
};
std::string ToText(const Point& p) { return Wrenfel::Format("({0}, {1})", p.x, p.y); }

struct Money {
  long long cents;
};
// Receives the text after the placeholder's colon. For 1234 cents, "short" divides as integers and
// gives 12; any other format, or none, divides by 100.0 and gives 12.34.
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
  // Every row gets the same arguments, "a" and 7. Padding comes after the format: {1,-5:X4} first
  // makes 0007, then adds one blank on the right because the width is negative. In {{{0}}} the
  // first two braces are an escape and the third opens the placeholder.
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

// The two characters take six bytes in UTF-8, so a byte count would already exceed 4 and add no
// blanks.
TEST_F(FormatTest, WidthCountsCharactersNotBytes) { EXPECT_EQ(Format("[{0,4}]", "日本"), "[  日本]"); }

TEST_F(FormatTest, BadPatternsThrowFormatError) {
  // With two arguments passed, {2} is well formed and fails only on its index. Blanks are accepted
  // after the index but not before it, hence { 0} in this list.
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

// A null C string, an empty optional and nullptr become empty text rather than an error.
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
  // D counts digits without the sign, so -42 under D5 is six characters long. G turns to an
  // exponent when the whole part has more digits than the precision: 12345 under G2 gives 1.2E+04,
  // 123 under G5 stays plain, and 99999 under G3 first rounds up to 100000.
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
  // The argument's static type fixes the number of hex digits: -1 is FF as int8_t but FFFFFFFF as
  // int. The extreme values further down would lose digits if they went through a double.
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
  // An empty format gives the shortest digits that read back as the same double; 1e16 stays plain
  // and 1e17 takes an exponent. Rounding comes before grouping, so 999.999 under N2 becomes
  // 1,000.00, and the sign survives when every digit rounds to zero.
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
  // Widening to double before the search for the shortest digits would print 0.10000000149011612
  // here. Floats also turn to an exponent earlier than doubles, between 1e8 and 1e9.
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
  // X and D apply to integers only. A single letter with optional digits is read as a standard
  // format, so the unknown Q and Z2 throw, whereas "ab" in the custom table is literal text.
  EXPECT_THROW(FormatNumber(1.5, "X"), FormatError);
  EXPECT_THROW(FormatNumber(1.5, "D2"), FormatError);
  EXPECT_THROW(FormatNumber(1, "Q"), FormatError);
  EXPECT_THROW(FormatNumber(1, "F100"), FormatError);
  EXPECT_THROW(FormatNumber(1.5, "Z2"), FormatError);
}

// Custom formats: digit placeholders, the point, groups, scaling, percent and per mille, literal
// text, and sections for positive, negative and zero values.
TEST_F(FormatTest, CustomNumberFormats) {
  struct Case {
    double value;
    const char* format;
    const char* expected;
  };
  // Each comma after the last digit placeholder divides by a thousand: 1234567890 under #,##0,,
  // becomes 1234.56789 and prints 1,235. A # writes nothing for a missing digit, so 0.001 as a
  // percentage starts with the point. E- leaves out the plus sign that E+ writes.
  const Case cases[] = {
      {1234.5678, "0.00", "1234.57"},
      {0.5, "0.00", "0.50"},
      {2.675, "0.00", "2.68"},  // fifteen significant digits first, then half away from zero
      {0.5, "0", "1"},
      {2.5, "0", "3"},
      {-0.5, "0", "-1"},
      {1234567, "#,##0", "1,234,567"},
      {12, "#,##0", "12"},
      {0, "#,##0", "0"},
      {-1234.5, "#,##0.00", "-1,234.50"},
      {1234567, "0,0", "1,234,567"},
      {1.5, "0.#", "1.5"},
      {2.04, "0.#", "2"},
      {5, "00", "05"},
      {123, "00", "123"},
      {42, "000000", "000042"},
      {0.256, "#.##%", "25.6%"},
      {0.5, "#.##%", "50%"},
      {0.001, "#.##%", ".1%"},
      {0.1234, "0.0\u2030", "123.4\u2030"},
      {1234567, "#,##0,", "1,235"},
      {1234567890, "#,##0,,", "1,235"},
      {5, "0 'items'", "5 items"},
      {5, "\"#\"0", "#5"},
      {5, "\\#0", "#5"},
      {5, "0;(0);zero", "5"},
      {-5, "0;(0);zero", "(5)"},
      {0, "0;(0);zero", "zero"},
      {0.001, "0.0;(0.0);zero", "zero"},  // rounds to zero, so the zero section
      {-5, "0.0;minus 0.0", "minus 5.0"},
      {-5, "0;;zero", "-5"},  // an empty negative section: the first section, with the sign
      {1234.5, "0.00E+00", "1.23E+03"},
      {0.00012, "0.0e0", "1.2e-4"},
      {1234, "0.##E-0", "1.23E3"},
      {7, "ab", "ab"},  // a format without placeholders is literal text
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatNumber(c.value, c.format), c.expected) << c.value << " " << c.format;
  EXPECT_EQ(FormatNumber(-1234567, "#,##0;(#,##0)"), "(1,234,567)");
  EXPECT_EQ(FormatNumber(uint8_t{7}, "000"), "007");
  EXPECT_EQ(FormatNumber(0.1f, "0.0000000000"), "0.1000000000");  // seven significant digits for floats
  EXPECT_EQ(FormatNumber(std::numeric_limits<double>::quiet_NaN(), "0.00"), "NaN");
  // After the colon a comma belongs to the format and is not read as the start of a width.
  EXPECT_EQ(Format("{0:#,##0} gold, {1:0.0%}", 1234567, 0.125), "1,234,567 gold, 12.5%");
}

TEST_F(FormatTest, CurrencyFollowsTheCulturesSymbolAndPattern) {
  EXPECT_EQ(FormatNumber(1234.5, "C"), "\u00a41,234.50");
  EXPECT_EQ(FormatNumber(-1234.5, "C"), "(\u00a41,234.50)");
  EXPECT_EQ(FormatNumber(-1234, "C"), "(\u00a41,234.00)");
  EXPECT_EQ(FormatNumber(5, "C0"), "\u00a45");
  EXPECT_EQ(FormatNumber(0.125, "c1"), "\u00a40.1");

  engine::CultureInfo german;
  german.decimalSeparator = ",";
  german.groupSeparator = ".";
  german.currencySymbol = "\u20ac";
  german.currencyPositivePattern = 3;  // n $
  german.currencyNegativePattern = 8;  // -n $
  engine::Culture::SetCurrent(german);
  // The comma and point in a custom pattern name roles, not characters, so #,##0.00 prints
  // 1.234,50 with the separators set above.
  EXPECT_EQ(Format("{0:C}|{1:C}|{2:#,##0.00}", 1234.5, -1234.5, 1234.5),
            "1.234,50 \u20ac|-1.234,50 \u20ac|1.234,50");

  engine::CultureInfo dollars;
  dollars.currencySymbol = "$";
  dollars.currencyNegativePattern = 1;  // -$n
  // C without a precision takes its number of decimals from here, so -5 gets three.
  dollars.currencyDecimalDigits = 3;
  engine::Culture::SetCurrent(dollars);
  EXPECT_EQ(FormatNumber(-5, "C"), "-$5.000");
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
