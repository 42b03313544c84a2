/*
 * Expands patterns such as "{0,8:X4}" and turns numbers into text. FormatComposite walks the
 * pattern once, copying literal text and parsing each placeholder into an index, a width and a
 * format, then lets the chosen argument render itself and pads the result. FormatInteger and
 * FormatFloating interpret a one-letter format with an optional precision. Malformed input leaves
 * through Fail as a FormatError, so no partial text is returned.
 */
#include "tabledata/CompositeFormat.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

namespace quillet {

namespace {

// Widths and indexes above this are refused rather than padded out.
constexpr int kLimit = 1000000;

[[noreturn]] void Fail(std::string_view why) {
  throw FormatError("Invalid composite format: " + std::string(why));
}

// The optional precision digits after a one-letter format; -1 when there are none.
int Precision(std::string_view format) {
  if (format.size() <= 1) return -1;
  int value = 0;
  const auto digits = format.substr(1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first character it cannot use, so the end check catches trailing text
  // as in "D2x". It does accept a minus sign, which the range check refuses for values such as
  // "D-1".
  if (error != std::errc() || end != digits.data() + digits.size() || value < 0 || value > 99)
    Fail("bad precision in \"" + std::string(format) + "\"");
  return value;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte letter counts
// once.
size_t CodePoints(std::string_view text) {
  size_t count = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string FormatInteger(int64_t value, bool isSigned, int bytes, std::string_view format) {
  const char kind = format.empty() ? 'G' : format[0];
  const int precision = Precision(format);
  // The magnitude is negated in unsigned arithmetic because the lowest int64_t has no positive
  // counterpart; the sign is put back at the end.
  const bool negative = isSigned && value < 0;
  // The caller's value was widened; unsigned 64-bit values come back through the cast.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char buffer[32];
  std::string digits;
  switch (kind) {
    case 'G':
    case 'g':
    case 'D':
    case 'd': {
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
      digits.assign(buffer, end);
      break;
    }
    case 'X':
    case 'x': {
      // Hexadecimal shows the value's own bits, so negatives appear in two's complement.
      uint64_t bits = static_cast<uint64_t>(value);
      // Drops the sign bits added by widening: -1 from a two-byte type gives ffff, not sixteen
      // f's. Eight-byte values skip the mask because shifting a 64-bit value by 64 is undefined.
      if (bytes < 8) bits &= (uint64_t{1} << (8 * bytes)) - 1;
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, bits, 16).ptr;
      digits.assign(buffer, end);
      if (kind == 'X')
        for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // The size is cast to int so that an absent precision, -1, compares as smaller; as an
      // unsigned number it would be huge.
      if (precision > static_cast<int>(digits.size())) digits.insert(0, precision - digits.size(), '0');
      return digits;
    }
    default:
      Fail("unknown integer format \"" + std::string(format) + "\"");
  }
  // Zeros are added before the sign, so the precision counts digits only: -7 with D3 becomes -007.
  if ((kind == 'D' || kind == 'd') && precision > static_cast<int>(digits.size()))
    digits.insert(0, precision - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

std::string FormatFloating(double value, bool single, std::string_view format) {
  char buffer[512];
  std::to_chars_result result;
  if (format.empty() || format == "G" || format == "g" || format == "R" || format == "r") {
    // Without a precision, to_chars writes the shortest text that reads back as the same value.
    // Narrowing first matters: 0.1f then prints as 0.1, not with the extra digits of its double.
    result = single ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value))
                    : std::to_chars(buffer, buffer + sizeof buffer, value);
  } else if (format[0] == 'F' || format[0] == 'f') {
    const int precision = Precision(format);
    // Two decimals are the default, so 3.14159 with F gives 3.14. The longest case, a sign, 309
    // integer digits, a point and 99 decimals, takes 410 characters and fits the buffer.
    result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                           precision < 0 ? 2 : precision);
  } else {
    Fail("unknown number format \"" + std::string(format) + "\"");
  }
  if (result.ec != std::errc()) Fail("number too long to format");
  return std::string(buffer, result.ptr);
}

std::string FormatComposite(std::string_view pattern, std::span<const FormatArg> args) {
  std::string out;
  out.reserve(pattern.size());
  size_t i = 0;
  const size_t n = pattern.size();
  while (i < n) {
    const char c = pattern[i];
    if (c == '}') {
      if (i + 1 < n && pattern[i + 1] == '}') {
        out += '}';
        i += 2;
        continue;
      }
      Fail("unmatched '}'");
    }
    if (c != '{') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < n && pattern[i + 1] == '{') {
      out += '{';
      i += 2;
      continue;
    }

    ++i;
    if (i >= n || !IsDigit(pattern[i])) Fail("placeholder without an index");
    size_t index = 0;
    while (i < n && IsDigit(pattern[i])) {
      index = index * 10 + static_cast<size_t>(pattern[i++] - '0');
      // Testing after each digit stops a long run of digits before the sum can overflow; the width
      // below is guarded in the same way.
      if (index >= kLimit) Fail("index too large");
    }
    while (i < n && pattern[i] == ' ') ++i;

    long width = 0;
    bool leftAlign = false;
    if (i < n && pattern[i] == ',') {
      ++i;
      while (i < n && pattern[i] == ' ') ++i;
      if (i < n && pattern[i] == '-') {
        leftAlign = true;
        ++i;
      }
      if (i >= n || !IsDigit(pattern[i])) Fail("placeholder with a bad width");
      while (i < n && IsDigit(pattern[i])) {
        width = width * 10 + (pattern[i++] - '0');
        if (width >= kLimit) Fail("width too large");
      }
      while (i < n && pattern[i] == ' ') ++i;
    }

    std::string_view format;
    if (i < n && pattern[i] == ':') {
      const size_t start = ++i;
      // The format runs to the first '}', so a doubled brace cannot be used as an escape inside
      // it.
      while (i < n && pattern[i] != '}') {
        if (pattern[i] == '{') Fail("'{' inside a format");
        ++i;
      }
      format = pattern.substr(start, i - start);
    }
    if (i >= n || pattern[i] != '}') Fail("unterminated placeholder");
    ++i;
    // Checked only once the placeholder has parsed, so a syntax error is reported ahead of a
    // missing argument.
    if (index >= args.size()) Fail("index " + std::to_string(index) + " without an argument");

    const std::string text = args[index].Render(format);
    const size_t length = CodePoints(text);
    // Text longer than the width is kept whole, and the comparison keeps the unsigned subtraction
    // from wrapping. With width 5, "007" gets two spaces, in front or behind depending on
    // leftAlign.
    const size_t pad = static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0;
    if (!leftAlign) out.append(pad, ' ');
    out += text;
    if (leftAlign) out.append(pad, ' ');
  }
  return out;
}

}  // namespace quillet
