/*
 * Turns raw bytes into UTF-8 text and cuts text into lines. DecodeText picks one decoder by
 * encoding, and each decoder walks the bytes once, putting U+FFFD where input is broken instead of
 * failing. The decoders keep no state between calls, so a character split over two buffers is not
 * joined.
 */
#include "Package/TextEncoding.h"

#include "engine/core/Utf8.h"

namespace Wrenfel::Package {

namespace {

using engine::AppendUtf8;

constexpr char32_t kReplacement = 0xFFFD;

// Length of the well-formed UTF-8 sequence at p, or of its maximal ill-formed prefix as a
// negative number (Unicode's "maximal subpart" rule: the first byte that cannot continue the
// sequence starts the next one).
int Utf8Sequence(const uint8_t* p, size_t left) {
  const uint8_t b = p[0];
  if (b < 0x80) return 1;
  int need;
  uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    // A smaller second byte would spell a character below U+0800, which has a shorter form; the
    // 0x90 limit after 0xF0 does the same below U+10000.
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    // A stray continuation byte, 0xC0, 0xC1 or anything above 0xF4 cannot start a sequence, so it
    // is skipped alone.
    return -1;
  }
  for (int k = 1; k <= need; ++k) {
    // The k bytes so far were good but the input ends: E2 82 at the end gives -2, one replacement
    // for both.
    if (static_cast<size_t>(k) >= left) return -k;
    const uint8_t c = p[k];
    if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return -k;
  }
  return need + 1;
}

std::string DecodeUtf8(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  const uint8_t* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    // Runs of ASCII are the common case.
    size_t ascii = 0;
    while (ascii < left && p[ascii] < 0x80) ++ascii;
    out.append(reinterpret_cast<const char*>(p), ascii);
    p += ascii;
    left -= ascii;
    if (left == 0) break;
    // Never 0, so each pass consumes at least one byte and the loop ends.
    const int n = Utf8Sequence(p, left);
    if (n > 0) {
      out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
      p += n;
      left -= static_cast<size_t>(n);
    } else {
      AppendUtf8(out, kReplacement);
      p += -n;
      left -= static_cast<size_t>(-n);
    }
  }
  return out;
}

std::string DecodeUtf16(std::span<const uint8_t> bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  auto unit = [&](size_t i) -> char16_t {
    return bigEndian ? static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1])
                     : static_cast<char16_t>(bytes[i + 1] << 8 | bytes[i]);
  };
  size_t i = 0;
  // Stops before a dangling last byte, so unit() stays inside the buffer.
  for (; i + 1 < bytes.size(); i += 2) {
    const char16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const char16_t v = unit(i + 2);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (v - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A high surrogate without its partner uses up only its own unit; the next one is decoded
    // afresh.
    AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : static_cast<char32_t>(u));
  }
  if (i < bytes.size()) AppendUtf8(out, kReplacement);
  return out;
}

std::string DecodeLatin1(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  // A Latin-1 byte is its own code point: E9 becomes C3 A9.
  for (uint8_t b : bytes) AppendUtf8(out, b);
  return out;
}

}  // namespace

std::string DecodeText(std::span<const uint8_t> bytes, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::UTF8:
      return DecodeUtf8(bytes);
    case TextEncoding::UTF16LE:
      return DecodeUtf16(bytes, false);
    case TextEncoding::UTF16BE:
      return DecodeUtf16(bytes, true);
    case TextEncoding::Latin1:
      return DecodeLatin1(bytes);
  }
  return {};
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\n' && c != '\r') continue;
    lines.emplace_back(text.substr(start, i - start));
    // Skips the "\n" of a "\r\n" pair, which would otherwise add an empty line.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

}  // namespace Wrenfel::Package
