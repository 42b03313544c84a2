/*
 * Encodes code points around the bounds where UTF-8 grows from one byte to four.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "engine/core/Utf8.h"

namespace {

using namespace std::string_view_literals;

TEST(Utf8Test, EachLengthAtItsBounds) {
  struct Case {
    char32_t code;
    // A view with its own length, so the zero byte of the first case counts.
    std::string_view bytes;
  };
  for (const Case& c :
       {Case{0x00, "\0"sv}, Case{0x7F, "\x7F"sv}, Case{0x80, "\xC2\x80"sv}, Case{0x7FF, "\xDF\xBF"sv},
        Case{0x800, "\xE0\xA0\x80"sv}, Case{0xFFFD, "\xEF\xBF\xBD"sv}, Case{0x10000, "\xF0\x90\x80\x80"sv},
        Case{0x10FFFF, "\xF4\x8F\xBF\xBF"sv}}) {
    // The leading "x" shows that bytes are appended, not overwritten.
    std::string out = "x";
    engine::AppendUtf8(out, c.code);
    EXPECT_EQ(out, "x" + std::string(c.bytes)) << std::hex << static_cast<unsigned>(c.code);
  }
}

}  // namespace
