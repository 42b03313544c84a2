/*
 * Exercises whole-file reads and atomic writes in a temporary folder, on real files. Reads must
 * return exactly the bytes on disk or throw an error that says what went wrong. A write goes to a
 * temporary beside the target, then passes an optional callback, then is renamed over the target.
 * The tests stop it at the callback and at the rename to check that old content survives and no
 * temporary stays.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "engine/core/Files.h"
#include "tests/engine/TempFolderTest.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

class FilesTest : public testing::TempFolderTest {
 protected:
  FilesTest() : TempFolderTest("wrenfel-files-test") {}

  // Makes a repeatable pattern: 7, 38, 69 and so on, wrapping at 256. As 31 is odd, 256 bytes in a
  // row take every byte value once, including zero and line ends, so a read that alters or stops
  // at special characters shows up.
  static std::string Bytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + 7);
    return bytes;
  }
};

TEST_F(FilesTest, ReadGivesTheWholeContentAsTextOrBytes) {
  // The sizes cover an empty file, a single byte, an exact power of two and 1048579 bytes, which
  // is no round multiple of a buffer size.
  for (size_t size : {size_t{0}, size_t{1}, size_t{65536}, size_t{1 << 20 | 3}}) {
    const std::string bytes = Bytes(size);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(dir_ / "f", std::ios::binary) << bytes;
    EXPECT_EQ(ReadFileText(dir_ / "f"), bytes) << size;
    EXPECT_EQ(ReadFileBytes(dir_ / "f"), std::vector<uint8_t>(bytes.begin(), bytes.end())) << size;
  }
}

TEST_F(FilesTest, ReadOfAMissingFileOrAFolderThrowsNamingIt) {
  try {
    ReadFileText(dir_ / "missing");
    FAIL() << "no error";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.path1(), dir_ / "missing");
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
  }
  try {
    // Opening a folder for reading can succeed on Linux, so the error must still come out as
    // is_a_directory and not as empty content.
    ReadFileBytes(dir_);
    FAIL() << "no error";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::is_a_directory);
  }
}

TEST_F(FilesTest, AtomicWriteReplacesTheContentAndLeavesNoTemporary) {
  const fs::path file = dir_ / "settings.json";
  WriteFileAtomic(file, std::string_view("first"));
  EXPECT_EQ(ReadFileText(file), "first");
  // The zero byte in the middle would cut the content to one byte if the length were taken from a
  // terminator.
  const std::vector<uint8_t> second{'2', 0, '2'};
  WriteFileAtomic(file, second);
  EXPECT_EQ(ReadFileBytes(file), second);
  // Empty content is a valid write: it replaces the file with an empty one and does not leave the
  // previous bytes.
  WriteFileAtomic(file, std::string_view());
  EXPECT_EQ(ReadFileText(file), "");
  WriteFileAtomic(file, std::string_view("unsynced"), {Durability::Unsynced, nullptr});
  EXPECT_EQ(ReadFileText(file), "unsynced");
  EXPECT_EQ(AtomicWriteTemporary(file), dir_ / "settings.json.new");
  EXPECT_FALSE(fs::exists(AtomicWriteTemporary(file)));
  // Counting the folder's entries catches leftovers under any name, not just the expected
  // temporary.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, AFailedAtomicWriteKeepsTheOldContentAndRemovesTheTemporary) {
  const fs::path file = dir_ / "settings.json";
  WriteFileAtomic(file, std::string_view("old"));

  // Refused just before the rename, synced or not: the written temporary goes, the old content
  // stays.
  for (Durability durability : {Durability::Synced, Durability::Unsynced}) {
    fs::path seen;
    // Runs once the temporary is complete, since its full text can be read here, and stops the
    // write by throwing. The path is copied to seen so that it can be checked after the exception.
    auto refuse = [&](const fs::path& temporary) {
      seen = temporary;
      EXPECT_EQ(ReadFileText(temporary), "new");
      throw std::runtime_error("refused");
    };
    // The callback's own exception type reaches the caller, after the cleanup.
    EXPECT_THROW(WriteFileAtomic(file, std::string_view("new"), {durability, refuse}), std::runtime_error);
    EXPECT_EQ(seen, AtomicWriteTemporary(file));
    EXPECT_EQ(ReadFileText(file), "old");
    EXPECT_FALSE(fs::exists(seen));
  }

  // The rename itself fails: a folder stands where the file would go.
  fs::create_directories(dir_ / "taken" / "child");
  // The temporary can be written here, as its name is free; only the rename onto a folder with
  // content fails. The folder must survive and the temporary must go.
  EXPECT_THROW(WriteFileAtomic(dir_ / "taken", std::string_view("x")), fs::filesystem_error);
  EXPECT_TRUE(fs::is_directory(dir_ / "taken"));
  EXPECT_FALSE(fs::exists(AtomicWriteTemporary(dir_ / "taken")));

  // No folder to write in.
  EXPECT_THROW(WriteFileAtomic(dir_ / "none" / "f", std::string_view("x")), fs::filesystem_error);
}

}  // namespace
}  // namespace engine
