/*
 * Runs the same reads through LittleEndianReader over a MemoryStream and a FileStream, so both
 * must give the same values, positions and errors. The bool parameter picks the stream in Open.
 * The last two tests use the streams directly, for the missing file error and for a view onto the
 * caller's bytes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <stdexcept>

#include "tabledata/FileStream.h"
#include "tabledata/LittleEndianReader.h"
#include "tabledata/MemoryStream.h"
#include "tests/tabledata/ReaderFixture.h"
#include "tests/tabledata/TableWriter.h"

namespace quillet {
namespace {

using testing::TempFile;

// The same checks over bytes in memory and over a file, whose reads go through a refilled window.
class QuilletLittleEndianReaderOver : public ::testing::TestWithParam<bool> {
 protected:
  std::shared_ptr<Stream> Open(const std::vector<uint8_t>& bytes) {
    if (!GetParam()) return std::make_shared<MemoryStream>(bytes);
    // The fixture keeps the file so that it outlives the stream. Call Open once per test: TempFile
    // names its file after the running test, so a second one would write to the same path and the
    // first one's destructor would then delete it.
    file_ = std::make_unique<TempFile>(bytes);
    return std::make_shared<FileStream>(file_->Path());
  }

 private:
  std::unique_ptr<TempFile> file_;
};

std::vector<uint8_t> Counting(size_t size) {
  std::vector<uint8_t> bytes(size);
  // The uint8_t start value makes the count wrap after 255, so byte i holds i modulo 256.
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes;
}

TEST_P(QuilletLittleEndianReaderOver, ReadsAcrossWindowBordersAndSeeks) {
  // Values straddling every 64 KiB border a file window can have.
  testing::TableWriter w;
  // Each round writes 4 + 1 + 8 = 13 bytes, which shifts against the borders: 65536 = 13 * 5041 +
  // 3, so the first border cuts through the int32 of round 5041.
  for (int i = 0; i < 40000; ++i) w.Int32(i).Byte(static_cast<uint8_t>(i)).Int64(-i);
  const auto& bytes = w.Result();
  LittleEndianReader r(Open(bytes));
  for (int i = 0; i < 40000; ++i) {
    ASSERT_EQ(r.ReadInt32(), i);
    ASSERT_EQ(r.ReadByte(), static_cast<uint8_t>(i));
    ASSERT_EQ(r.ReadInt64(), -i);
  }
  EXPECT_EQ(r.Position(), static_cast<int64_t>(bytes.size()));
  // Round i starts at 13 * i, so these seeks land on known int32s. They go back, forward to the
  // last round, and back again.
  r.Seek(13 * 1000);
  EXPECT_EQ(r.ReadInt32(), 1000);
  r.Seek(13 * 39999);
  EXPECT_EQ(r.ReadInt32(), 39999);
  r.Seek(13);
  EXPECT_EQ(r.ReadInt32(), 1);
  EXPECT_THROW(r.Seek(-1), std::invalid_argument);
}

TEST_P(QuilletLittleEndianReaderOver, StartsAtTheStreamsPosition) {
  auto stream = Open(Counting(16));
  stream->Seek(4);
  LittleEndianReader r(stream);
  EXPECT_EQ(r.Position(), 4);
  EXPECT_EQ(r.ReadUInt32(), 0x07060504u);
}

TEST_P(QuilletLittleEndianReaderOver, EndOfStreamLeavesThePosition) {
  LittleEndianReader r(Open(Counting(6)));
  r.ReadInt32();
  EXPECT_THROW(r.ReadInt32(), EndOfStreamError);
  EXPECT_EQ(r.Position(), 4);
  EXPECT_EQ(r.ReadByte(), 4);
  // Seeking past the end is allowed. The reads after it differ: a single value raises an error, a
  // block comes back empty.
  r.Seek(100);
  EXPECT_THROW(r.ReadByte(), EndOfStreamError);
  EXPECT_TRUE(r.ReadBytes(10).empty());
}

TEST_P(QuilletLittleEndianReaderOver, BlocksComeBackShortAtTheEndAndNeverOversized) {
  const auto bytes = Counting(200000);
  LittleEndianReader r(Open(bytes));
  r.Seek(10);
  const auto big = r.ReadBytes(150000);  // larger than a file window
  ASSERT_EQ(big.size(), 150000u);
  EXPECT_TRUE(std::equal(big.begin(), big.end(), bytes.begin() + 10));
  // A count far beyond what is left gets only what is left.
  const auto rest = r.ReadBytes(std::numeric_limits<int32_t>::max());
  // 10 + 150000 bytes are already behind the position, which leaves 49990.
  EXPECT_EQ(rest.size(), 200000u - 150010u);
  EXPECT_EQ(r.Position(), 200000);
  EXPECT_THROW(r.ReadBytes(-1), std::invalid_argument);
}

TEST_P(QuilletLittleEndianReaderOver, ReadToEndHandsOverTheRestAndMovesToTheEnd) {
  const auto bytes = Counting(3 * 1024 * 1024 + 5);  // several bulk chunks from a file
  LittleEndianReader r(Open(bytes));
  r.Seek(7);
  std::vector<uint8_t> seen;
  // A span only borrows its bytes, so each piece is copied out before the callback returns.
  r.ReadToEnd([&](std::span<const uint8_t> piece) { seen.insert(seen.end(), piece.begin(), piece.end()); });
  EXPECT_TRUE(std::equal(seen.begin(), seen.end(), bytes.begin() + 7, bytes.end()));
  EXPECT_EQ(seen.size(), bytes.size() - 7);
  EXPECT_EQ(r.Position(), static_cast<int64_t>(bytes.size()));
  // The reader has to stay usable after reaching the end, so a seek back must still find byte 8.
  r.Seek(8);
  EXPECT_EQ(r.ReadByte(), 8);
}

INSTANTIATE_TEST_SUITE_P(Streams, QuilletLittleEndianReaderOver, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

TEST(QuilletFileStream, MissingFileIsAClearError) {
  try {
    FileStream stream("/nonexistent/table.bytes");
    FAIL();
  } catch (const std::runtime_error& e) {
    // The message has to contain the path, so that a user can tell which file could not be opened.
    EXPECT_NE(std::string(e.what()).find("/nonexistent/table.bytes"), std::string::npos);
  }
}

TEST(QuilletMemoryStream, ViewReadsTheCallersBytesInPlace) {
  const std::vector<uint8_t> bytes{1, 2, 3};
  auto stream = MemoryStream::View(bytes);
  // Equal pointers show that no copy was made, so the vector must outlive the stream.
  EXPECT_EQ(stream.InMemoryBytes().data(), bytes.data());
  uint8_t out[8];
  EXPECT_EQ(stream.Read(out, 8), 3u);
  // At the end a plain Read returns 0 and raises no error.
  EXPECT_EQ(stream.Read(out, 8), 0u);
}

}  // namespace
}  // namespace quillet
