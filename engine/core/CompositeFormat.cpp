/*
 * Expands a pattern in a single pass from left to right: literal text and doubled braces are
 * copied, and each placeholder is parsed, checked and written out before the scan moves on. An
 * argument turns itself into text through its function pointer, and the result is then padded. A
 * malformed placeholder ends in Fail, whose exception discards the output built so far, though
 * earlier arguments have already been converted by then.
 */
#include "engine/core/CompositeFormat.h"

#include <string>

namespace engine {

namespace {

// Limits that keep a hostile or mistyped pattern from asking for gigabytes of padding.
constexpr std::size_t kMaxIndex = 1'000'000;
constexpr std::size_t kMaxWidth = 1'000'000;

[[noreturn]] void Fail(const std::string& what) { throw FormatError("Format error: " + what); }

std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  // Counts code points, so "€" with its three bytes adds 1 to the length.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;  // UTF-8 continuation bytes add nothing
  return count;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string FormatComposite(std::string_view pattern, std::span<const FormatArgument> arguments) {
  std::string out;
  out.reserve(pattern.size() + 16 * arguments.size());
  std::size_t pos = 0;
  const std::size_t n = pattern.size();
  // Reads past the end give '\0', which matches no brace, digit or space, so the look-ahead below
  // needs no bounds checks.
  auto at = [&](std::size_t i) { return i < n ? pattern[i] : '\0'; };
  auto where = [&](std::size_t i) { return " at position " + std::to_string(i); };

  while (pos < n) {
    char c = pattern[pos];
    if (c == '}') {
      if (at(pos + 1) != '}') Fail("unmatched '}'" + where(pos));
      out.push_back('}');
      pos += 2;
      continue;
    }
    if (c != '{') {
      out.push_back(c);
      ++pos;
      continue;
    }
    if (at(pos + 1) == '{') {
      out.push_back('{');
      pos += 2;
      continue;
    }

    // A placeholder: {index[,width][:format]}
    const std::size_t start = pos++;
    if (pos >= n) Fail("unmatched '{'" + where(start));
    if (!IsDigit(at(pos))) Fail("placeholder without an argument index" + where(start));
    std::size_t index = 0;
    while (IsDigit(at(pos))) {
      index = index * 10 + static_cast<std::size_t>(pattern[pos++] - '0');
      // Checked after each digit, so the value before the next multiplication is at most 999,999
      // and the result at most 9,999,999, however many digits follow.
      if (index >= kMaxIndex) Fail("argument index too large" + where(start));
    }
    while (at(pos) == ' ') ++pos;

    long width = 0;
    if (at(pos) == ',') {
      ++pos;
      while (at(pos) == ' ') ++pos;
      bool left = false;
      if (at(pos) == '-') {
        left = true;
        ++pos;
      }
      if (!IsDigit(at(pos))) Fail("placeholder with a bad width" + where(start));
      while (IsDigit(at(pos))) {
        width = width * 10 + (pattern[pos++] - '0');
        if (static_cast<std::size_t>(width) >= kMaxWidth) Fail("width too large" + where(start));
      }
      if (left) width = -width;
      while (at(pos) == ' ') ++pos;
    }

    std::string_view format;
    if (at(pos) == ':') {
      const std::size_t formatStart = ++pos;
      // The format ends at the first '}'; doubled braces are not an escape in here.
      while (pos < n && pattern[pos] != '}') {
        if (pattern[pos] == '{') Fail("'{' inside a format" + where(pos));
        ++pos;
      }
      format = pattern.substr(formatStart, pos - formatStart);
    }
    if (pos >= n) Fail("unmatched '{'" + where(start));
    if (pattern[pos] != '}') Fail("unexpected character in a placeholder" + where(pos));
    ++pos;

    if (index >= arguments.size()) {
      Fail("index " + std::to_string(index) + " is not below the number of arguments (" +
           std::to_string(arguments.size()) + ")" + where(start));
    }
    const FormatArgument& argument = arguments[index];
    std::string text = argument.text(argument.value, format);
    std::size_t length = CharacterCount(text);
    std::size_t target = static_cast<std::size_t>(width < 0 ? -width : width);
    // With width 5, "1.5" gets two spaces, in front for 5 and behind for -5. Text longer than the
    // width is kept whole.
    std::size_t padding = length < target ? target - length : 0;
    if (width > 0) out.append(padding, ' ');
    out += text;
    if (width < 0) out.append(padding, ' ');
  }
  return out;
}

}  // namespace engine
