#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Files.h"
#include "engine/core/Zip.h"
#include "tests/engine/TempFolderTest.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

class ZipTest : public testing::TempFolderTest {
 protected:
  ZipTest() : TempFolderTest("wrenfel-zip-test") {}

  // An archive of a text, a large random entry and an empty one, read back into memory.
  std::vector<uint8_t> Written() {
    std::mt19937 random(5);
    noise_.resize(200000);
    for (char& c : noise_) c = static_cast<char>(random());
    const ZipEntry entries[] = {{"a.txt", "hello"}, {"dir/noise.bin", noise_}, {"empty", ""}};
    WriteZipFile(dir_ / "x.zip", entries);
    return ReadFileBytes(dir_ / "x.zip");
  }

  std::string noise_;
};

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST_F(ZipTest, WrittenEntriesReadBackByNameAndByPosition) {
  const std::vector<uint8_t> bytes = Written();
  ZipReader reader(bytes.data(), bytes.size());
  ASSERT_EQ(reader.EntryCount(), 3u);
  EXPECT_STREQ(reader.NameAt(1), "dir/noise.bin");
  EXPECT_EQ(reader.Find("a.txt"), 0u);
  EXPECT_EQ(reader.Find("A.txt"), std::nullopt);  // names are compared byte for byte
  EXPECT_EQ(reader.Find("missing"), std::nullopt);
  EXPECT_EQ(Text(reader.ReadAt(0)), "hello");
  EXPECT_EQ(Text(reader.ReadAt(*reader.Find("dir/noise.bin"))), noise_);
  EXPECT_EQ(Text(reader.ReadAt(2)), "");
}

TEST_F(ZipTest, BytesThatAreNoArchiveAndDamagedEntriesThrow) {
  const std::string notZip = "plainly not a zip archive";
  EXPECT_THROW(ZipReader(reinterpret_cast<const uint8_t*>(notZip.data()), notZip.size()), ZipError);
  EXPECT_THROW(ZipReader(nullptr, 0), ZipError);

  // Flip a byte inside the noise entry's stored data: the archive opens, the entry does not read.
  std::vector<uint8_t> bytes = Written();
  ZipReader intact(bytes.data(), bytes.size());
  bytes[bytes.size() / 2] ^= 0x55;
  ZipReader damaged(bytes.data(), bytes.size());
  EXPECT_THROW(damaged.ReadAt(*damaged.Find("dir/noise.bin")), ZipError);
  EXPECT_EQ(Text(damaged.ReadAt(0)), "hello");
}

TEST_F(ZipTest, AnArchiveThatCannotBeWrittenThrowsWithTheSystemsReason) {
  const ZipEntry entries[] = {{"a", "x"}};
  try {
    WriteZipFile(dir_ / "no-folder" / "x.zip", entries);
    FAIL() << "no error";
  } catch (const ZipError& e) {
    EXPECT_EQ(e.SystemError(), ENOENT) << e.what();
    EXPECT_NE(std::string(e.what()).find((dir_ / "no-folder" / "x.zip").string()), std::string::npos);
  }
}

}  // namespace
}  // namespace engine
