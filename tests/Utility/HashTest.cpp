/*
 * Checks the MD5 and hex helpers against known digests, then uses the in-memory digest as the
 * reference for the one computed from a file. The file tests work in a folder of their own that is
 * removed afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Utility/Hash.h"

namespace Wrenfel {
namespace {

namespace fs = std::filesystem;

// A view without a copy: the text must outlive the span. It selects the byte overload of MD5Sum.
std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(HashTest, MD5SumMatchesTheReferenceDigests) {
  struct Case {
    const char* input;
    const char* digest;
  };
  // RFC 1321, appendix A.5
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  // Both overloads must agree on every input. The last one has 80 characters, more than the 64
  // bytes of an MD5 block, so the state is carried from one block to the next.
  for (const Case& c : cases) {
    EXPECT_EQ(Hash::MD5Sum(Bytes(c.input)), c.digest) << c.input;
    EXPECT_EQ(Hash::MD5Sum(std::string_view(c.input)), c.digest) << c.input;
  }
}

TEST(HashTest, HexEncodeWritesTwoLowerCaseDigitsPerByte) {
  const std::vector<uint8_t> bytes{0x00, 0xAB, 0x0F};
  // 0x0F must keep its leading zero, or the digits of different bytes could run together.
  EXPECT_EQ(Hash::HexEncode(bytes), "00ab0f");
  EXPECT_EQ(Hash::HexEncode({}), "");
  const std::vector<uint8_t> all{0x01, 0x23, 0x45, 0x67, 0x89, 0xCD, 0xEF, 0xFF};
  EXPECT_EQ(Hash::HexEncode(all), "0123456789cdefff");
}

class FileMD5Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test case runs in its own process, in parallel with the others: one folder per process.
    dir_ = fs::temp_directory_path() / ("wrenfel-hash-test-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left; a missing folder is no
    // error.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(FileMD5Test, FileDigestEqualsTheDigestOfItsBytes) {
  // Larger than the read chunk, and not a multiple of it, with every byte value.
  std::string content;
  // 7 and 256 share no factor, so the values repeat only after 256 steps and each byte occurs. For
  // i = 37 the product 259 gives 3.
  for (int i = 0; i < 200'001; ++i) content.push_back(static_cast<char>((i * 7) & 0xFF));
  for (const std::string& data : {std::string(), std::string("abc"), content}) {
    const fs::path file = dir_ / "data.bin";
    // The same file is used for each input, so it is truncated first. The temporary stream closes
    // it before FileMD5 reads it.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
    EXPECT_EQ(Hash::FileMD5(file.string()), Hash::MD5Sum(std::string_view(data))) << data.size();
  }
}

TEST_F(FileMD5Test, MissingOrUnreadableFileThrowsAFileSystemError) {
  EXPECT_THROW(Hash::FileMD5((dir_ / "missing").string()), fs::filesystem_error);
  // The path exists but has no bytes to read; it must not pass for an empty file and give that
  // digest.
  EXPECT_THROW(Hash::FileMD5(dir_.string()), fs::filesystem_error);  // a folder
}

}  // namespace
}  // namespace Wrenfel
