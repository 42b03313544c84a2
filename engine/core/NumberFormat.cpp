/*
 * Turns integers and floating-point values into text by way of one intermediate form, a Decimal of
 * trimmed digits and a scale. The public functions reduce their argument to a magnitude or a
 * templated value, ParseSpec decides between a standard and a custom format, and the Lay functions
 * then place the digits with the current culture's separators and signs. Those functions do not
 * round, so the digits must already be cut to the wanted length: by RoundToDigits for integers, by
 * std::to_chars for floating-point values. Custom formats leave this path for
 * detail::FormatCustom.
 */
#include "engine/core/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "engine/core/Culture.h"
#include "engine/core/NumberDigits.h"

namespace engine {

using detail::Decimal;

namespace {

[[noreturn]] void Fail(const std::string& what) { throw FormatError("Format error: " + what); }

// A number is first brought to decimal digits (NumberDigits.h). Each standard format then lays
// the digits out; rounding happens before, on the exact value.

void Trim(Decimal& d) {
  // Restores the form that the layout code relies on. Digits "00125" with scale 3 become "125"
  // with scale 1, both 1.25; all zeros become no digits with scale 0.
  std::size_t lead = d.digits.find_first_not_of('0');
  if (lead == std::string::npos) {
    d.digits.clear();
    d.scale = 0;
    return;
  }
  d.digits.erase(0, lead);
  // Each leading zero removed moves the remaining digits one place up, so the scale drops with it.
  // Trailing zeros carry no value in a fraction and leave the scale alone.
  d.scale -= static_cast<int>(lead);
  d.digits.erase(d.digits.find_last_not_of('0') + 1);
}

// The scale is taken before trimming, so 1200 becomes digits "12" with scale 4 and keeps its size.
Decimal FromMagnitude(bool negative, unsigned long long magnitude) {
  Decimal d;
  d.negative = negative;
  d.digits = std::to_string(magnitude);
  d.scale = static_cast<int>(d.digits.size());
  Trim(d);
  return d;
}

// Reads what std::to_chars wrote ("-12.5", "1.25e+01", "-0.00") into digits and scale.
Decimal FromChars(std::string_view text) {
  Decimal d;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    d.negative = true;
    ++i;
  }
  // Counts the digits before the point, which is the scale before the exponent is added.
  // "1.25e+01" gives digits "125", one integer digit and exponent 1, so scale 2, which is 12.5.
  int integerDigits = 0;
  bool afterPoint = false;
  for (; i < text.size() && text[i] != 'e'; ++i) {
    if (text[i] == '.') {
      afterPoint = true;
      continue;
    }
    d.digits.push_back(text[i]);
    if (!afterPoint) ++integerDigits;
  }
  int exponent = 0;
  if (i < text.size()) {
    std::string_view e = text.substr(i + 1);
    // std::from_chars rejects a leading plus sign and would leave the exponent at 0.
    if (!e.empty() && e.front() == '+') e.remove_prefix(1);
    std::from_chars(e.data(), e.data() + e.size(), exponent);
  }
  d.scale = integerDigits + exponent;
  bool negative = d.negative;
  Trim(d);
  d.negative = negative;  // a negative zero stays negative, as the floating-point value is
  return d;
}

// Integers round half away from zero on their decimal digits, keeping `count` digits.
void RoundToDigits(Decimal& d, int count) {
  if (count < 0) count = 0;
  // With nothing to cut off the number stays exact, and the test also keeps the index on the next
  // line in range.
  if (static_cast<std::size_t>(count) >= d.digits.size()) return;
  bool up = d.digits[count] >= '5';
  d.digits.resize(count);
  if (up) {
    int i = count - 1;
    while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
    // The carry ran through every kept digit. 999 cut to two digits becomes "00", then "100" with
    // scale 4, which Trim reduces to "1": the value 1000.
    if (i < 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.scale;
    } else {
      ++d.digits[i];
    }
  }
  bool negative = d.negative;
  Trim(d);
  d.negative = negative;
}

// Supplies the zeros that Trim removed and those between the point and the first digit, so callers
// can ask for places on either side of the stored digits.
char DigitAt(const Decimal& d, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < d.digits.size() ? d.digits[index] : '0';
}

std::string Sign(const Decimal& d, const CultureInfo& s) {
  return d.negative ? s.negativeSign : std::string();
}

// "F", "N" and "P": the integer digits, optionally in groups of three, then `decimals` digits.
std::string LayFixed(const Decimal& d, int decimals, bool grouped, const CultureInfo& s) {
  // Digits past the requested decimals are dropped, not rounded.
  std::string integer;
  if (d.scale > 0) {
    for (int i = 0; i < d.scale; ++i) integer.push_back(DigitAt(d, i));
  } else {
    integer = "0";
  }
  std::string out;
  if (grouped) {
    // The first group takes what is left over from threes, or a full three when nothing is:
    // 1234567 starts with "1", then adds "234" and "567".
    std::size_t first = integer.size() % 3 == 0 ? 3 : integer.size() % 3;
    out.append(integer, 0, first);
    for (std::size_t i = first; i < integer.size(); i += 3)
      out.append(s.groupSeparator).append(integer, i, 3);
  } else {
    out = std::move(integer);
  }
  if (decimals > 0) {
    out.append(s.decimalSeparator);
    // Place i after the point is digit scale + i. For 0.05, digits "5" with scale -1, two decimals
    // read indexes -1 and 0, giving "05".
    for (int i = 0; i < decimals; ++i) out.push_back(DigitAt(d, d.scale + i));
  }
  return out;
}

}  // namespace

// Exponent -5 with letter 'e' and a minimum of two digits gives "e-05"; longer exponents are
// written whole. The plus sign is a fixed character, while the minus comes from the culture.
std::string detail::LayExponent(int exponent, char letter, int minDigits, bool plus, const CultureInfo& s) {
  std::string out(1, letter);
  if (exponent < 0) {
    out.append(s.negativeSign);
    exponent = -exponent;
  } else if (plus) {
    out.push_back('+');
  }
  std::string digits = std::to_string(exponent);
  if (static_cast<int>(digits.size()) < minDigits) out.append(minDigits - digits.size(), '0');
  return out + digits;
}

namespace {

// "E": one digit, `decimals` digits after the point, a signed exponent of at least three digits.
std::string LayScientific(const Decimal& d, int decimals, char letter, const CultureInfo& s) {
  std::string out(1, DigitAt(d, 0));
  if (decimals > 0) {
    out.append(s.decimalSeparator);
    for (int i = 1; i <= decimals; ++i) out.push_back(DigitAt(d, i));
  }
  // The scale counts digits before the point and this notation keeps one there, so the exponent is
  // scale - 1. Zero has scale 0 and would otherwise show an exponent of -1.
  return out + detail::LayExponent(d.digits.empty() ? 0 : d.scale - 1, letter, 3, true, s);
}

// "G": the significant digits only, in fixed notation unless the exponent would exceed
// `maxDigits` or the number is below 0.0001; then scientific with a two-digit exponent.
std::string LayGeneral(const Decimal& d, int maxDigits, char letter, const CultureInfo& s) {
  int position = d.scale;
  // 0.0001 has scale -3 and stays in fixed notation; 0.00001 has scale -4 and becomes "1E-05".
  // Zero is never scientific.
  bool scientific = !d.digits.empty() && (position > maxDigits || position < -3);
  if (scientific) position = 1;
  std::string out;
  std::size_t next = 0;
  if (position > 0) {
    for (; static_cast<int>(next) < position; ++next) out.push_back(DigitAt(d, static_cast<int>(next)));
  } else {
    out = "0";
  }
  // Digits not used by the integer part form the fraction. With 1200 the integer loop has already
  // passed the two stored digits, so no separator is written.
  if (next < d.digits.size() || position < 0) {
    if (next < d.digits.size()) {
      out.append(s.decimalSeparator);
      // For 0.0001 these are the three zeros between the point and the digit.
      if (position < 0) out.append(-position, '0');
      out.append(d.digits, next);
    }
  }
  if (scientific) out += detail::LayExponent(d.scale - 1, letter, 2, true, s);
  return out;
}

// Expects the number without a sign, already scaled by 100.
std::string LayPercent(std::string number, bool negative, const CultureInfo& s) {
  return (negative ? s.negativeSign : std::string()) + number + " " + s.percentSymbol;
}

// "C": the number laid out as "N", placed in the culture's currency pattern.
std::string LayCurrency(const std::string& number, bool negative, const CultureInfo& s) {
  // In these patterns n stands for the number, $ for the currency symbol and - for the culture's
  // negative sign; other characters are copied. The culture's pattern number is the index, so the
  // order is part of the contract.
  static constexpr const char* kPositive[] = {"$n", "n$", "$ n", "n $"};
  static constexpr const char* kNegative[] = {"($n)", "-$n",  "$-n",   "$n-",   "(n$)", "-n$",
                                              "n-$",  "n$-",  "-n $",  "-$ n",  "n $-", "$ n-",
                                              "$ -n", "n- $", "($ n)", "(n $)", "$- n"};
  const int index = negative ? s.currencyNegativePattern : s.currencyPositivePattern;
  // These counts must match the lengths of the two tables, as they guard the lookup below; an
  // index out of range falls back to pattern 0.
  const int count = negative ? 17 : 4;
  const char* pattern = (negative ? kNegative : kPositive)[index >= 0 && index < count ? index : 0];
  std::string out;
  for (const char* p = pattern; *p; ++p) {
    if (*p == 'n')
      out += number;
    else if (*p == '$')
      out += s.currencySymbol;
    else if (*p == '-')
      out += s.negativeSign;
    else
      out.push_back(*p);
  }
  return out;
}

struct Spec {
  bool custom = false;  // not a standard format: digit placeholders and literal text
  char letter = 'G';    // upper case
  bool lower = false;   // the format letter was lower case ("x", "e")
  int precision = -1;   // -1: none given
};

// One letter followed by nothing but digits is a standard format; anything else is custom.
Spec ParseSpec(std::string_view format, bool integer) {
  // The defaults stand for the empty format: 'G' without a precision.
  Spec spec;
  if (format.empty()) return spec;
  char c = format.front();
  bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  std::string_view rest = format.substr(1);
  if (!letter || rest.find_first_not_of("0123456789") != std::string_view::npos) {
    spec.custom = true;
    return spec;
  }
  // The test is on length, so "F002" fails as "F100" does. It also bounds the text that Chars has
  // to fit in its buffer.
  if (rest.size() > 2) Fail("precision above 99 in the number format \"" + std::string(format) + "\"");
  spec.lower = c >= 'a';
  spec.letter = static_cast<char>(spec.lower ? c - 'a' + 'A' : c);
  if (!rest.empty()) {
    spec.precision = 0;
    for (char d : rest) spec.precision = spec.precision * 10 + (d - '0');
  }
  switch (spec.letter) {
    case 'D':
    case 'X':
      if (!integer) Fail("format \"" + std::string(format) + "\" needs an integer");
      break;
    case 'C':
    case 'E':
    case 'F':
    case 'G':
    case 'N':
    case 'P':
    case 'R':
      break;
    default:
      Fail("unsupported number format \"" + std::string(format) + "\"");
  }
  return spec;
}

// An explicit precision of 0 is kept; only the -1 of a missing one is replaced.
int Or(int precision, int fallback) { return precision < 0 ? fallback : precision; }

// The decimal formats use negative and magnitude; only "X" reads bitsValue, which holds the
// value's two's complement pattern.
std::string FormatInteger(bool negative, unsigned long long magnitude, unsigned long long bitsValue, int bits,
                          std::string_view format) {
  Spec spec = ParseSpec(format, true);
  const auto culture = Culture::Current();
  const CultureInfo& s = *culture;
  Decimal d = FromMagnitude(negative, magnitude);
  if (spec.custom) return detail::FormatCustom(std::move(d), false, format, s);
  char e = spec.lower ? 'e' : 'E';
  switch (spec.letter) {
    case 'X': {
      // Masks off the sign extension above the type's width: -1 in 8 bits gives "FF", not sixteen
      // digits. Shifting a 64-bit value by 64 is undefined, hence the separate case.
      unsigned long long v = bits >= 64 ? bitsValue : bitsValue & ((1ULL << bits) - 1);
      const char* hex = spec.lower ? "0123456789abcdef" : "0123456789ABCDEF";
      std::string out;
      // The body runs at least once so that zero writes "0".
      do {
        out.insert(out.begin(), hex[v & 0xF]);
        v >>= 4;
      } while (v != 0);
      if (static_cast<int>(out.size()) < spec.precision) out.insert(0, spec.precision - out.size(), '0');
      return out;
    }
    case 'G':
      // 1234 with "G2" is cut to "12" with scale 4, which exceeds two digits, so it reads
      // "1.2E+03". "G" and "G0" fall through and write every digit.
      if (spec.precision > 0) {
        RoundToDigits(d, spec.precision);
        return Sign(d, s) + LayGeneral(d, spec.precision, e, s);
      }
      [[fallthrough]];
    case 'D':
    case 'R': {
      // Starts again from the magnitude because d has lost its trailing zeros. The padding goes in
      // before the sign: -42 with "D5" gives "-00042".
      std::string out = std::to_string(magnitude);
      if (static_cast<int>(out.size()) < spec.precision) out.insert(0, spec.precision - out.size(), '0');
      return (negative ? s.negativeSign : std::string()) + out;
    }
    case 'E': {
      int decimals = Or(spec.precision, 6);
      // One digit stands before the point, so one more than the decimals is kept: 12345 with "E2"
      // keeps "123" and gives "1.23E+004".
      RoundToDigits(d, decimals + 1);
      return Sign(d, s) + LayScientific(d, decimals, e, s);
    }
    case 'F':
      return Sign(d, s) + LayFixed(d, Or(spec.precision, 2), false, s);
    case 'N':
      return Sign(d, s) + LayFixed(d, Or(spec.precision, 2), true, s);
    case 'C':
      return LayCurrency(LayFixed(d, Or(spec.precision, s.currencyDecimalDigits), true, s), negative, s);
    case 'P':
      // Raising the scale by two multiplies by 100 without arithmetic. Zero must keep scale 0, or
      // its integer part would be laid out as "00".
      if (!d.digits.empty()) d.scale += 2;
      return LayPercent(LayFixed(d, Or(spec.precision, 2), true, s), negative, s);
  }
  return {};
}

template <class T>
Decimal Chars(T value, std::chars_format form, int precision) {
  // The longest text is a double near 1.8e308 in fixed notation: 309 integer digits, a sign, a
  // point and up to 101 decimals for "P99", 412 characters.
  char buffer[512];
  // A negative precision asks for the shortest digits that read back as the same value. Otherwise
  // std::to_chars rounds the exact binary value, so 2.675, stored slightly below that, gives 2.67
  // at two decimals.
  auto result = precision < 0 ? std::to_chars(buffer, buffer + sizeof buffer, value, form)
                              : std::to_chars(buffer, buffer + sizeof buffer, value, form, precision);
  if (result.ec != std::errc()) Fail("number too long to write");
  return FromChars(std::string_view(buffer, result.ptr - buffer));
}

// Shortest round-trip digits switch to scientific notation only beyond the type's full
// round-trip precision (17 digits for double, 9 for float), so 1E+16 still reads 10000000000000000.
// Custom formats start from customDigits significant digits (15 for double, 7 for float), so that
// 2.675 is taken as written and "0.00" gives 2.68.
template <class T>
std::string FormatFloating(T value, std::string_view format, int roundTripDigits, int customDigits) {
  // The format is parsed before the value is looked at, so an invalid one throws even for NaN or
  // infinity.
  Spec spec = ParseSpec(format, false);
  const auto culture = Culture::Current();
  const CultureInfo& s = *culture;
  // NaN and infinity have no digits for FromChars to read, so they return here whatever the valid
  // format is.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? s.negativeSign + "Infinity" : "Infinity";
  if (spec.custom)
    return detail::FormatCustom(Chars(value, std::chars_format::scientific, customDigits - 1), true, format,
                                s);
  char e = spec.lower ? 'e' : 'E';
  switch (spec.letter) {
    case 'G':
      if (spec.precision > 0) {
        // Scientific precision counts digits after the first, so precision - 1 yields the
        // requested number of significant digits.
        Decimal d = Chars(value, std::chars_format::scientific, spec.precision - 1);
        return Sign(d, s) + LayGeneral(d, spec.precision, e, s);
      }
      [[fallthrough]];
    case 'R': {
      Decimal d = Chars(value, std::chars_format::scientific, -1);
      int maxDigits = std::max(static_cast<int>(d.digits.size()), roundTripDigits);
      return Sign(d, s) + LayGeneral(d, maxDigits, e, s);
    }
    case 'E': {
      int decimals = Or(spec.precision, 6);
      Decimal d = Chars(value, std::chars_format::scientific, decimals);
      return Sign(d, s) + LayScientific(d, decimals, e, s);
    }
    case 'F':
    case 'N': {
      int decimals = Or(spec.precision, 2);
      Decimal d = Chars(value, std::chars_format::fixed, decimals);
      return Sign(d, s) + LayFixed(d, decimals, spec.letter == 'N', s);
    }
    case 'C': {
      int decimals = Or(spec.precision, s.currencyDecimalDigits);
      Decimal d = Chars(value, std::chars_format::fixed, decimals);
      return LayCurrency(LayFixed(d, decimals, true, s), d.negative, s);
    }
    case 'P': {
      int decimals = Or(spec.precision, 2);
      // Rounds two places further because the scale is raised afterwards: 0.12345 with "P1" is
      // rounded to 0.123 and then laid out as "12.3 %".
      Decimal d = Chars(value, std::chars_format::fixed, decimals + 2);
      if (!d.digits.empty()) d.scale += 2;
      return LayPercent(LayFixed(d, decimals, true, s), d.negative, s);
    }
  }
  return {};
}

}  // namespace

std::string FormatSigned(long long value, int bits, std::string_view format) {
  // Negating in unsigned arithmetic gives the right magnitude for the smallest long long too,
  // whose positive counterpart does not fit the signed type.
  unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  return FormatInteger(value < 0, magnitude, static_cast<unsigned long long>(value), bits, format);
}

std::string FormatUnsigned(unsigned long long value, int bits, std::string_view format) {
  return FormatInteger(false, value, value, bits, format);
}

std::string FormatDouble(double value, std::string_view format) {
  return FormatFloating(value, format, 17, 15);
}

std::string FormatFloat(float value, std::string_view format) { return FormatFloating(value, format, 9, 7); }

}  // namespace engine
