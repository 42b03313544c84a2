#include "tabledata/Utf8.h"

namespace quillet {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of the valid sequence starting at p, or 0 when it is invalid; on 0, *bad is set to the
// length of the maximal subpart to replace (at least 1).
size_t SequenceLength(const uint8_t* p, size_t left, size_t* bad) {
  const uint8_t b0 = p[0];
  size_t need;
  uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    *bad = 1;
    return 0;
  }
  size_t i = 1;
  for (; i < need; ++i) {
    if (i >= left) break;
    const uint8_t b = p[i];
    const bool ok = i == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!ok) break;
  }
  if (i == need) return need;
  *bad = i;
  return 0;
}

}  // namespace

std::string detail::DecodeNonAscii(std::span<const uint8_t> bytes) {
  const uint8_t* p = bytes.data();
  const size_t n = bytes.size();

  std::string text;
  text.reserve(n);
  size_t i = 0;
  size_t runStart = 0;  // valid bytes are copied in runs
  while (i < n) {
    size_t bad = 0;
    const size_t length = SequenceLength(p + i, n - i, &bad);
    if (length > 0) {
      i += length;
      continue;
    }
    text.append(reinterpret_cast<const char*>(p + runStart), i - runStart);
    text.append(kReplacement, 3);
    i += bad;
    runStart = i;
  }
  text.append(reinterpret_cast<const char*>(p + runStart), n - runStart);
  return text;
}

}  // namespace quillet
