#pragma once
// Internal to the number formatting (NumberFormat.cpp, CustomNumberFormat.cpp): a number brought
// to decimal digits, value = 0.d1 d2 d3 ... x 10^scale, with no leading or trailing zero digit
// (zero has no digits).
#include <string>
#include <string_view>

#include "engine/core/Culture.h"

namespace engine::detail {

struct Decimal {
  bool negative = false;
  std::string digits;
  int scale = 0;
};

// "E+004", "e-05": the letter, the sign, at least minDigits digits.
std::string LayExponent(int exponent, char letter, int minDigits, bool plus, const CultureInfo& culture);

// A custom format (see NumberFormat.h) applied to the digits; floating says whether the number
// came from a floating-point value, whose negative zero keeps its sign.
std::string FormatCustom(Decimal number, bool floating, std::string_view format, const CultureInfo& culture);

}  // namespace engine::detail
