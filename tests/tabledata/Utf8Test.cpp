/*
 * Runs DecodeUtf8 over a table of byte strings and compares the result with the text each must
 * give. Well-formed sequences must come back unchanged, a byte order mark and a NUL included. Each
 * invalid part must come back as one U+FFFD, so the rows also fix how many replacements a broken
 * sequence yields.
 */
#include <gtest/gtest.h>

#include <string>

#include "tabledata/Utf8.h"

namespace quillet {
namespace {

std::string Decode(std::string_view bytes) {
  // The size is passed along, so a NUL does not end the input: "a\0b" arrives as three bytes.
  return DecodeUtf8({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// U+FFFD in UTF-8. As a macro it joins the literals beside it, so "a" R "z" is one string.
#define R "\xEF\xBF\xBD"

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::string text;
  // gtest finds this through the argument's type and prints the row's name instead of its raw
  // bytes.
  friend void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }
};

class QuilletUtf8Decoding : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(QuilletUtf8Decoding, ReplacesEachMaximalInvalidPart) {
  EXPECT_EQ(Decode(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuilletUtf8Decoding,
    ::testing::Values(Utf8Case{"Ascii", "plain text", "plain text"},
                      Utf8Case{"AllWidths", "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80",
                               "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
                      Utf8Case{"ByteOrderMarkKept", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
                      Utf8Case{"EmbeddedNul", std::string("a\0b", 3), std::string("a\0b", 3)},
                      Utf8Case{"StrayContinuation", "a\x80z", "a" R "z"},
                      Utf8Case{"TwoStrayContinuations", "\x80\xBF", R R},
                      Utf8Case{"TruncatedThreeByteAtEnd", "a\xE4\xB8", "a" R},
                      Utf8Case{"TruncatedThenAscii", "\xF0\x9F\x98z", R "z"},
                      Utf8Case{"OverlongTwoByte", "\xC0\xAF", R R},
                      Utf8Case{"OverlongThreeByte", "\xE0\x80\xAF", R R R},
                      Utf8Case{"Surrogate", "\xED\xA0\x80", R R R},
                      Utf8Case{"PastMaximum", "\xF4\x90\x80\x80", R R R R},
                      Utf8Case{"InvalidLeadBytes", "\xF5\xFF\xFE", R R R},
                      Utf8Case{"LargestCodePoint", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
                      Utf8Case{"ValidAfterLongAsciiRun", "0123456789abcdef\xC3", "0123456789abcdef" R}),
    [](const auto& info) { return std::string(info.param.name); });

#undef R

}  // namespace
}  // namespace quillet
