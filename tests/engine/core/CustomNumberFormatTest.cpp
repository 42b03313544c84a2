// Custom number formats come from locale texts, so any format must give a text or a FormatError,
// whatever the number. The cases themselves are in tests/Log/FormatTest.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/core/CompositeFormat.h"
#include "engine/core/Culture.h"
#include "engine/core/NumberFormat.h"

namespace engine {
namespace {

// Builds 3000 random formats and applies each to doubles, floats and signed and unsigned integers.
// The output is not compared: a round passes if the calls return or throw FormatError, and any
// other exception fails the test.
TEST(CustomNumberFormatTest, AnyFormatOfTheSymbolsWritesEveryKindOfNumber) {
  Culture::ResetForTests();
  const std::vector<std::string> symbols = {"0", "#",  ".",  ",", "%", "\u2030", "E",   "e",    "+", "-", ";",
                                            "'", "\"", "\\", "a", " ", "00",     "E+0", "e-00", "C", "N2"};
  const double doubles[] = {0.0,
                            -0.0,
                            0.5,
                            -2.5,
                            1234567.891,
                            -0.000123,
                            1e300,
                            -1e-300,
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::max(),
                            std::nan("")};
  const long long integers[] = {
      0, 7, -1, 999999, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max()};
  // A fixed seed gives the same formats on every run, so a failing one, shown by SCOPED_TRACE,
  // comes up again.
  std::mt19937 random(12345);
  for (int round = 0; round < 3000; ++round) {
    std::string format;
    // Between 1 and 12 pieces, not characters: a piece such as "E+0" adds three characters at
    // once.
    const int length = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) format += symbols[random() % symbols.size()];
    SCOPED_TRACE(format);
    // The try surrounds both loops, so the first refusal ends the round and the remaining numbers
    // skip this format.
    try {
      for (double value : doubles) {
        FormatDouble(value, format);
        FormatFloat(static_cast<float>(value), format);
      }
      for (long long value : integers) {
        FormatSigned(value, 64, format);
        // The cast wraps negative values: -1 becomes the largest 64-bit unsigned number.
        FormatUnsigned(static_cast<unsigned long long>(value), 64, format);
      }
    } catch (const FormatError&) {
      // A standard format a number cannot apply: refused, as it should be.
    }
  }
}

TEST(CustomNumberFormatTest, ScalingAndPlaceholdersGrowTheTextOnlyWithTheFormat) {
  Culture::ResetForTests();
  const std::string percents(2000, '%');
  // Each percent sign multiplies by 100, so 2000 of them put 4000 zeros after the 1, and the signs
  // themselves follow: 1 + 4000 + 2000 = 6001 characters.
  EXPECT_EQ(FormatDouble(1.0, "0" + percents).size(), 1 + 4000 + percents.size());
  const std::string zeros(500, '0');
  EXPECT_EQ(FormatSigned(5, 64, zeros), std::string(499, '0') + "5");
  // 100 commas take away 300 powers of ten, which turns 1e300 into 1.
  EXPECT_EQ(FormatDouble(1e300, "0" + std::string(100, ',')), "1");  // each comma divides by 1000
}

}  // namespace
}  // namespace engine
