#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "engine/crypto/CryptoError.h"
#include "engine/crypto/Random.h"

namespace engine::crypto {
namespace {

TEST(CryptoErrorTest, AFailedCallNamesTheOperationAndOpenSslsReason) {
  try {
    CheckMade(EVP_MD_fetch(nullptr, "NO-SUCH-DIGEST", nullptr), "test digest fetch");
    FAIL() << "no error";
  } catch (const CryptoError& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("test digest fetch failed: ", 0), 0u) << text;
    EXPECT_GT(text.size(), std::string("test digest fetch failed: ").size()) << text;
  }
  // The reasons were taken: the next failure tells only its own.
  try {
    Check(0, "a refused call");
    FAIL() << "no error";
  } catch (const CryptoError& e) {
    EXPECT_STREQ(e.what(), "a refused call failed");
  }
  EXPECT_NO_THROW(Check(1, "a call that worked"));
}

TEST(CryptoErrorTest, RandomBytesFillTheWholeBuffer) {
  // 64 random bytes are all zero, or equal to a second draw, with a chance of 2^-512.
  std::vector<uint8_t> first(64), second(64);
  RandomBytes(first);
  RandomBytes(second);
  EXPECT_NE(first, std::vector<uint8_t>(64));
  EXPECT_NE(first, second);
  RandomBytes({});
}

}  // namespace
}  // namespace engine::crypto
