/*
 * Checks the digest functions against fixed reference values and against each other. The table of
 * known digests anchors the one-shot and streamed forms; the later tests then take the one-shot
 * result as the truth for streamed pieces and for files. Test data comes from a seeded generator,
 * so a failing run can be repeated with the same bytes. The file tests work in dir_, which their
 * fixture inherits from its base.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/crypto/CryptoError.h"
#include "engine/crypto/Digest.h"
#include "tests/engine/TempFolderTest.h"

namespace engine::crypto {
namespace {

namespace fs = std::filesystem;

struct KnownDigest {
  DigestKind kind;
  std::string input;
  const char* hex;
};

// Reference digests from the algorithms' published test vectors.
const std::vector<KnownDigest> kKnown = {
    {DigestKind::Md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
    {DigestKind::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {DigestKind::Sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {DigestKind::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {DigestKind::Sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {DigestKind::Sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {DigestKind::Sha256, std::string(1000000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  // Keeps the low 8 bits of each 32-bit draw, so one seed gives the same bytes on each run.
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST(DigestTest, EveryFormGivesTheReferenceDigest) {
  for (const KnownDigest& c : kKnown) {
    SCOPED_TRACE(std::string(DigestName(c.kind)) + " of " + std::to_string(c.input.size()) + " bytes");
    EXPECT_EQ(DigestHex(c.kind, c.input), c.hex);
    EXPECT_EQ(DigestOf(c.kind, c.input).size(), DigestSize(c.kind));
    Digester streamed(c.kind);
    // 4099 is 64 * 64 + 3, so the cuts drift through the 64-byte blocks these digests work on. The
    // million-byte input takes 244 updates, the last of 3943 bytes; the empty input takes none,
    // which tests finishing an untouched digester.
    for (size_t at = 0; at < c.input.size(); at += 4099)
      streamed.Update(std::string_view(c.input).substr(at, 4099));
    EXPECT_EQ(streamed.FinishHex(), c.hex);
    // Finish starts a new digest of the same kind.
    streamed.Update(c.input);
    EXPECT_EQ(streamed.FinishHex(), c.hex);
  }
}

TEST(DigestTest, StreamedPiecesOfAnySizeEqualTheOneShotDigest) {
  const std::string bytes = RandomBytes(70000, 7);
  std::mt19937 random(11);
  for (DigestKind kind : {DigestKind::Md5, DigestKind::Sha1, DigestKind::Sha256}) {
    Digester digester(kind);
    digester.Update("left over from before");
    digester.Restart();
    for (size_t at = 0; at < bytes.size();) {
      // A draw of 0 gives an empty update, which must change nothing; the loop still ends because
      // later draws move on.
      const size_t piece = std::min<size_t>(random() % 200, bytes.size() - at);
      digester.Update(std::string_view(bytes).substr(at, piece));
      at += piece;
    }
    EXPECT_EQ(digester.Finish(), DigestOf(kind, bytes)) << DigestName(kind);
  }
}

TEST(DigestTest, DigestIntoRefusesAnOutputThatIsTooSmall) {
  // A SHA-1 digest has 20 bytes, so this is one short.
  uint8_t out[19];
  EXPECT_THROW(DigestInto(DigestKind::Sha1, {}, out), CryptoError);
}

class DigestFileTest : public testing::TempFolderTest {
 protected:
  DigestFileTest() : TempFolderTest("wrenfel-digest-test") {}
};

TEST_F(DigestFileTest, AFileDigestEqualsTheDigestOfItsBytes) {
  // Around the read piece of 256 KiB.
  for (size_t size : {size_t{0}, size_t{1}, size_t{256 * 1024}, size_t{256 * 1024 + 1}, size_t{600000}}) {
    const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
    const fs::path file = dir_ / "data.bin";
    // The temporary stream is flushed and closed at the end of this statement, so the whole file
    // is on hand when the digest reads it.
    std::ofstream(file, std::ios::binary) << bytes;
    for (DigestKind kind : {DigestKind::Md5, DigestKind::Sha256})
      EXPECT_EQ(DigestHexOfFile(kind, file), DigestHex(kind, bytes)) << size;
  }
}

TEST_F(DigestFileTest, AMissingFileOrAFolderThrowsAFileSystemErrorNamingIt) {
  try {
    DigestOfFile(DigestKind::Md5, dir_ / "missing");
    FAIL() << "no error";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.path1(), dir_ / "missing");
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
  }
  EXPECT_THROW(DigestOfFile(DigestKind::Md5, dir_), fs::filesystem_error);
}

}  // namespace
}  // namespace engine::crypto
