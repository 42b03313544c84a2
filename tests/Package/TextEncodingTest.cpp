/*
 * Checks that DecodeText turns bytes of a given encoding into UTF-8 and that SplitLines cuts text
 * into lines. The decoding cases form a table in which malformed input yields U+FFFD marks instead
 * of a failure. The line cases cover the three kinds of break, mixed breaks and empty input.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Package/TextEncoding.h"

namespace Wrenfel::Package {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(TextEncodingTest, DecodesEachEncodingToUtf8) {
  // UTF-16 inputs contain zero bytes, so they are built with an explicit length; a plain literal
  // would end at the first zero. Some literals are split because a hex escape takes in every hex
  // digit that follows, such as the b after \xFF.
  const struct {
    TextEncoding encoding;
    std::string bytes;
    std::string text;
  } cases[] = {
      {TextEncoding::UTF8, "\xEF\xBB\xBFhi", "\xEF\xBB\xBFhi"},  // the mark stays a character
      {TextEncoding::UTF8, "a\xC3\xA9\xE4\xBD\xA0\xF0\x9F\x98\x80", "a\xC3\xA9\xE4\xBD\xA0\xF0\x9F\x98\x80"},
      {TextEncoding::UTF8,
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {TextEncoding::UTF8, "\xE4\xBD", "\xEF\xBF\xBD"},  // cut short: one mark
      {TextEncoding::UTF8,
       "\xE4\xBD"
       "a",
       "\xEF\xBF\xBD"
       "a"},
      {TextEncoding::UTF8, "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // no surrogates
      {TextEncoding::UTF8, "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // no overlong forms
      {TextEncoding::UTF8, "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {TextEncoding::UTF16LE, std::string("\xFF\xFEh\0i\0", 6), "\xEF\xBB\xBFhi"},
      {TextEncoding::UTF16BE, std::string("\xD8\x3D\xDE\x00", 4), "\xF0\x9F\x98\x80"},
      {TextEncoding::UTF16LE,
       std::string("\x00\xD8"
                   "a\0",
                   4),
       "\xEF\xBF\xBD"
       "a"},                                                             // lone surrogate
      {TextEncoding::UTF16LE, std::string("a\0b", 3), "a\xEF\xBF\xBD"},  // odd last byte
      {TextEncoding::Latin1, "caf\xE9", "caf\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(DecodeText(Bytes(c.bytes), c.encoding), c.text);
  }
}

TEST(TextEncodingTest, SplitsLinesAtEachKindOfBreak) {
  EXPECT_THAT(SplitLines("a\r\nb"), ElementsAre("a", "b"));
  // A break ends a line and does not open another, so the last one adds no empty line.
  EXPECT_THAT(SplitLines("a\nb\n"), ElementsAre("a", "b"));
  EXPECT_THAT(SplitLines("a\rb\r\n\nc"), ElementsAre("a", "b", "", "c"));
  EXPECT_THAT(SplitLines("\n"), ElementsAre(""));
  // The first \r is a break of its own and \r\n counts as one, which makes two empty lines.
  EXPECT_THAT(SplitLines("\r\r\n"), ElementsAre("", ""));
  EXPECT_THAT(SplitLines(""), IsEmpty());
}

}  // namespace
}  // namespace Wrenfel::Package
