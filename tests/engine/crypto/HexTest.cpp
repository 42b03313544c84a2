/*
 * Checks hex encoding in both letter cases, from bytes and from text, and decoding back to the
 * same bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/crypto/Hex.h"

namespace engine::crypto {
namespace {

TEST(HexTest, EncodesTwoDigitsPerByteInEitherCase) {
  const std::vector<uint8_t> bytes{0x00, 0x01, 0x7f, 0x80, 0xab, 0xff};
  EXPECT_EQ(HexLower(bytes), "00017f80abff");
  EXPECT_EQ(HexUpper(bytes), "00017F80ABFF");
  EXPECT_EQ(HexLower(std::string_view("\x0f\xf0", 2)), "0ff0");
  EXPECT_EQ(HexUpper(std::string_view("\x0f\xf0", 2)), "0FF0");
  EXPECT_EQ(HexLower(std::span<const uint8_t>()), "");
  // Two digits for each of the six bytes and no room for a terminator, hence the explicit length
  // below.
  char out[12];
  HexLowerInto(bytes, out);
  EXPECT_EQ(std::string(out, sizeof out), "00017f80abff");
}

TEST(HexTest, DecodesWhatItEncodesAndRefusesWhatIsNotHex) {
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(FromHex(HexLower(all)), all);
  EXPECT_EQ(FromHex(HexUpper(all)), all);
  EXPECT_EQ(FromHex("aB0c"), (std::vector<uint8_t>{0xab, 0x0c}));
  EXPECT_EQ(FromHex(""), std::vector<uint8_t>());
  // Odd lengths, a bad digit in either place, a space, a prefix and a sign each give no value.
  for (const char* bad : {"a", "abc", "0g", "g0", " 0", "0x00", "-1"})
    EXPECT_EQ(FromHex(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace engine::crypto
