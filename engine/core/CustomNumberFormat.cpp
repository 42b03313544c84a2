// Custom numeric formats ("#,##0.00;(#,##0.00);-"): see NumberFormat.h for the symbols.
//
// The format is read twice. The first pass over the chosen section counts the digit placeholders
// and finds the point, the group and scaling commas, percent and per-mille signs and scientific
// notation; the number is then scaled and rounded to the digits the section shows. The second
// pass writes the section out, placeholder by placeholder.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/NumberDigits.h"

namespace engine::detail {

namespace {

constexpr std::string_view kPerMille = "\u2030";  // "‰", three bytes in UTF-8
constexpr int kNoZero = 0x7FFFFFFF;

bool PerMilleAt(std::string_view format, std::size_t i) {
  return format.substr(i, kPerMille.size()) == kPerMille;
}

// Past the quoted text or the escaped character that ch (the character before src) opens; src
// itself for any other character.
std::size_t SkipLiteral(std::string_view format, std::size_t src, char ch) {
  if (ch == '\'' || ch == '"') {
    while (src < format.size() && format[src++] != ch) {
    }
  } else if (ch == '\\' && src < format.size()) {
    ++src;
  }
  return src;
}

// The start of a section: 0 for positive values, 1 for negative ones, 2 for zero. A format
// without that section, or with an empty one, gives the first section.
std::size_t FindSection(std::string_view format, int section) {
  if (section == 0) return 0;
  std::size_t src = 0;
  while (src < format.size()) {
    const char ch = format[src++];
    if (ch != ';') {
      src = SkipLiteral(format, src, ch);
    } else if (--section == 0) {
      return src < format.size() && format[src] != ';' ? src : 0;
    }
  }
  return 0;
}

// Keeps the first `count` digits, rounding half away from zero on the digits; a number that
// rounds away entirely becomes zero (an integer zero has no sign).
void RoundAt(Decimal& d, int count, bool floating) {
  const int size = static_cast<int>(d.digits.size());
  int i = count < 0 ? 0 : std::min(count, size);
  if (i == count && i < size && d.digits[i] >= '5') {
    while (i > 0 && d.digits[i - 1] == '9') --i;
    if (i > 0) {
      ++d.digits[i - 1];
    } else {
      ++d.scale;
      d.digits[0] = '1';
      i = 1;
    }
  } else {
    while (i > 0 && d.digits[i - 1] == '0') --i;
  }
  d.digits.resize(i);
  if (i == 0) {
    if (!floating) d.negative = false;
    d.scale = 0;
  }
}

// What the first pass finds in a section.
struct Layout {
  int digitCount = 0;        // digit placeholders
  int decimalPos = -1;       // placeholders before the point
  int firstDigit = kNoZero;  // placeholders before the first '0'
  int lastDigit = 0;         // placeholders up to the last '0'
  bool scientific = false;
  bool grouped = false;
  int scaleAdjust = 0;  // powers of ten: +2 per '%', +3 per '‰', -3 per scaling comma
};

Layout Scan(std::string_view format, std::size_t src) {
  Layout l;
  int thousandPos = -1;
  int thousandCount = 0;
  while (src < format.size() && format[src] != ';') {
    const char ch = format[src++];
    switch (ch) {
      case '#':
        ++l.digitCount;
        break;
      case '0':
        if (l.firstDigit == kNoZero) l.firstDigit = l.digitCount;
        l.lastDigit = ++l.digitCount;
        break;
      case '.':
        if (l.decimalPos < 0) l.decimalPos = l.digitCount;
        break;
      case ',':
        if (l.digitCount > 0 && l.decimalPos < 0) {
          if (thousandPos >= 0) {
            if (thousandPos == l.digitCount) {
              ++thousandCount;
              break;
            }
            l.grouped = true;
          }
          thousandPos = l.digitCount;
          thousandCount = 1;
        }
        break;
      case '%':
        l.scaleAdjust += 2;
        break;
      case '\'':
      case '"':
      case '\\':
        src = SkipLiteral(format, src, ch);
        break;
      case 'E':
      case 'e':
        if ((src < format.size() && format[src] == '0') ||
            (src + 1 < format.size() && (format[src] == '+' || format[src] == '-') &&
             format[src + 1] == '0')) {
          while (++src < format.size() && format[src] == '0') {
          }
          l.scientific = true;
        }
        break;
      default:
        if (PerMilleAt(format, src - 1)) {
          l.scaleAdjust += 3;
          src += kPerMille.size() - 1;
        }
        break;
    }
  }
  if (l.decimalPos < 0) l.decimalPos = l.digitCount;
  if (thousandPos >= 0) {
    // Commas right before the point scale; any other comma groups.
    if (thousandPos == l.decimalPos)
      l.scaleAdjust -= thousandCount * 3;
    else
      l.grouped = true;
  }
  return l;
}

}  // namespace

std::string FormatCustom(Decimal number, bool floating, std::string_view format, const CultureInfo& culture) {
  std::size_t section = FindSection(format, number.digits.empty() ? 2 : number.negative ? 1 : 0);
  Layout l;
  for (;;) {
    l = Scan(format, section);
    if (number.digits.empty()) {
      if (!floating) number.negative = false;
      number.scale = 0;
      break;
    }
    number.scale += l.scaleAdjust;
    RoundAt(number, l.scientific ? l.digitCount : number.scale + l.digitCount - l.decimalPos, floating);
    if (number.digits.empty()) {
      // Rounded to zero: the zero section, when there is one.
      const std::size_t zero = FindSection(format, 2);
      if (zero != section) {
        section = zero;
        continue;
      }
    }
    break;
  }

  const int firstDigit = l.firstDigit < l.decimalPos ? l.decimalPos - l.firstDigit : 0;
  const int lastDigit = l.lastDigit > l.decimalPos ? l.decimalPos - l.lastDigit : 0;
  // digPos: the power of ten of the next placeholder, counted from the point (1 is the units);
  // adjust: integer digits beyond the placeholders (written at the first one) or, when negative,
  // placeholders beyond the integer digits.
  int digPos = l.scientific ? l.decimalPos : std::max(number.scale, l.decimalPos);
  int adjust = l.scientific ? 0 : number.scale - l.decimalPos;

  // Where group separators go, as powers of ten, the highest last.
  std::vector<int> groups;
  if (l.grouped && !culture.groupSeparator.empty()) {
    const int totalDigits = digPos + (adjust < 0 ? adjust : 0);
    const int shown = std::max(firstDigit, totalDigits);
    for (int at = 3; shown > at; at += 3) groups.push_back(at);
  }
  int nextGroup = static_cast<int>(groups.size()) - 1;

  std::string out;
  const std::size_t count = number.digits.size();
  std::size_t cur = 0;
  auto put = [&](char digit) {
    out.push_back(digit);
    if (l.grouped && digPos > 1 && nextGroup >= 0 && digPos == groups[nextGroup] + 1) {
      out += culture.groupSeparator;
      --nextGroup;
    }
  };

  if (number.negative && section == 0 && number.scale != 0) out += culture.negativeSign;
  bool decimalWritten = false;
  bool scientific = l.scientific;
  std::size_t src = section;
  while (src < format.size() && format[src] != ';') {
    const char ch = format[src++];
    if (adjust > 0 && (ch == '#' || ch == '0' || ch == '.')) {
      for (; adjust > 0; --adjust, --digPos) put(cur < count ? number.digits[cur++] : '0');
    }
    switch (ch) {
      case '#':
      case '0': {
        char digit;
        if (adjust < 0) {
          ++adjust;
          digit = digPos <= firstDigit ? '0' : '\0';
        } else {
          digit = cur < count ? number.digits[cur++] : digPos > lastDigit ? '0' : '\0';
        }
        if (digit != '\0') put(digit);
        --digPos;
        break;
      }
      case '.':
        // Only the first point is written, and only when a digit follows it.
        if (digPos != 0 || decimalWritten) break;
        if (lastDigit < 0 || (l.decimalPos < l.digitCount && cur < count)) {
          out += culture.decimalSeparator;
          decimalWritten = true;
        }
        break;
      case '%':
        out += culture.percentSymbol;
        break;
      case ',':
        break;
      case '\'':
      case '"':
        while (src < format.size() && format[src] != ch) out.push_back(format[src++]);
        if (src < format.size()) ++src;
        break;
      case '\\':
        if (src < format.size()) out.push_back(format[src++]);
        break;
      case 'E':
      case 'e': {
        if (!scientific) {
          // Not an exponent: the letter, and a sign and zeros after it, are literal text.
          out.push_back(ch);
          if (src < format.size() && (format[src] == '+' || format[src] == '-')) out.push_back(format[src++]);
          while (src < format.size() && format[src] == '0') out.push_back(format[src++]);
          break;
        }
        bool plus = false;
        int zeros = 0;
        if (src < format.size() && format[src] == '0') {
          ++zeros;
        } else if (src + 1 < format.size() && (format[src] == '+' || format[src] == '-') &&
                   format[src + 1] == '0') {
          plus = format[src] == '+';
        } else {
          out.push_back(ch);
          break;
        }
        while (++src < format.size() && format[src] == '0') ++zeros;
        const int exponent = number.digits.empty() ? 0 : number.scale - l.decimalPos;
        out += LayExponent(exponent, ch, std::min(zeros, 10), plus, culture);
        scientific = false;
        break;
      }
      default:
        if (PerMilleAt(format, src - 1)) {
          out += culture.perMilleSymbol;
          src += kPerMille.size() - 1;
        } else {
          out.push_back(ch);
        }
        break;
    }
  }
  if (number.negative && section == 0 && number.scale == 0 && !out.empty())
    out.insert(0, culture.negativeSign);
  return out;
}

}  // namespace engine::detail
