/*
 * Feeds prepared bytes to DataReader and checks the values read, where the position ends up, and
 * which error a failed read raises. Two limits are at work: the reader's bound, which gives
 * OutOfBoundError or a -1 from ReadTag, and the stream's real end, which gives EndOfStreamError
 * when the bound lies beyond it. Passing a bound as the second constructor argument sets the two
 * apart. The last test repeats such checks over a file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

#include "tabledata/DataReader.h"
#include "tabledata/FileStream.h"
#include "tests/tabledata/ReaderFixture.h"
#include "tests/tabledata/TableWriter.h"

namespace quillet {
namespace {

using testing::StreamOf;
using testing::TableWriter;

enum class Color : int32_t { Red = 1, Blue = 2 };
// ReadEnum takes four bytes from the stream even for this one-byte type, so 0x101 is stored below
// and only its low byte, 1, is kept.
enum class Small : uint8_t { A = 1 };

TEST(QuilletDataReaderRead, ValuesRoundTripLittleEndian) {
  const auto bytes = TableWriter()
                         .Int32(-123456789)
                         .UInt32(0xFEDCBA98u)
                         .Int64(std::numeric_limits<int64_t>::min())
                         .UInt64(0x0123456789ABCDEFull)
                         .Float(-2.5f)
                         .Byte(0)
                         .Byte(1)
                         .Byte(0x80)
                         .Int32(2)
                         .Int32(77)
                         .Int32(0x101)
                         .Bytes({0x00, 0xFF, 0x10})
                         .String("")
                         .Result();
  // The reads must follow the order of the writes exactly, because these values carry no tag or
  // type mark.
  DataReader r(StreamOf(bytes));
  EXPECT_EQ(r.ReadInt32(), -123456789);
  EXPECT_EQ(r.ReadUInt32(), 0xFEDCBA98u);
  EXPECT_EQ(r.ReadInt64(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(r.ReadUInt64(), 0x0123456789ABCDEFull);
  EXPECT_EQ(r.ReadFloat(), -2.5f);
  EXPECT_FALSE(r.ReadBool());
  EXPECT_TRUE(r.ReadBool());
  EXPECT_TRUE(r.ReadBool());  // any non-zero byte is true
  EXPECT_EQ(r.ReadEnum<Color>(), Color::Blue);
  EXPECT_EQ(static_cast<int32_t>(r.ReadEnum<Color>()), 77);  // undefined values pass through
  EXPECT_EQ(static_cast<int>(r.ReadEnum<Small>()), 1);       // narrowed to the enumeration's type
  EXPECT_EQ(r.ReadBytes(), (std::vector<uint8_t>{0x00, 0xFF, 0x10}));
  EXPECT_EQ(r.ReadString(), "");
  EXPECT_EQ(r.ReadTag(), -1);
}

TEST(QuilletDataReaderRead, ExactByteLayout) {
  // Least significant byte first: 78 56 34 12 is 0x12345678, and 00 00 C0 3F is 0x3FC00000, the
  // IEEE 754 pattern of 1.5. Literal bytes keep this check independent of TableWriter.
  const std::vector<uint8_t> bytes{0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0xC0, 0x3F};
  DataReader r(StreamOf(bytes));
  EXPECT_EQ(r.ReadInt32(), 0x12345678);
  EXPECT_EQ(r.ReadFloat(), 1.5f);
}

TEST(QuilletDataReaderRead, TagNeedsFourBytesBeforeTheBound) {
  const auto bytes = TableWriter().Int32(7).Raw("abc").Result();
  // Seven bytes exist, but with bound 4 the first tag uses up the scope, so the -1 is a normal end
  // and not an error.
  DataReader r(StreamOf(bytes), 4);
  EXPECT_EQ(r.ReadTag(), 7);
  EXPECT_EQ(r.ReadTag(), -1);

  // Three bytes left: -1, and those bytes are still there to read.
  DataReader three(StreamOf(bytes), 7);
  EXPECT_EQ(three.ReadTag(), 7);
  EXPECT_EQ(three.ReadTag(), -1);
  // The next byte is 'a', which is non-zero and so true.
  EXPECT_EQ(three.ReadBool(), true);
}

struct ShortRead {
  const char* name;
  // Bytes the read needs at once: the size of the value, or of the count in front of a string or
  // block.
  int width;
  std::function<void(DataReader&)> read;
  friend void PrintTo(const ShortRead& c, std::ostream* os) { *os << c.name; }
};

class QuilletShortReads : public ::testing::TestWithParam<ShortRead> {};

// One byte short of each value: the bound error, and the position has not moved.
TEST_P(QuilletShortReads, RaiseTheBoundErrorAndConsumeNothing) {
  const auto& c = GetParam();
  // The stream holds one byte more than the value needs and the bound allows one fewer. For Int32
  // that is 5 bytes and bound 3, so it is the bound that stops the read and not the stream's end.
  std::vector<uint8_t> bytes(static_cast<size_t>(c.width) + 1, 0x01);
  DataReader r(StreamOf(bytes), c.width - 1);
  try {
    c.read(r);
    FAIL() << "no error";
  } catch (const OutOfBoundError& e) {
    EXPECT_STREQ(e.what(), "Out of struct bound");
  }
  // Nothing consumed: the first byte is still next.
  if (c.width > 1) {
    // Skipped for Bool, whose bound of 0 leaves no byte to read.
    EXPECT_TRUE(r.ReadBool());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, QuilletShortReads,
                         ::testing::Values(ShortRead{"Int32", 4, [](DataReader& r) { r.ReadInt32(); }},
                                           ShortRead{"UInt32", 4, [](DataReader& r) { r.ReadUInt32(); }},
                                           ShortRead{"Int64", 8, [](DataReader& r) { r.ReadInt64(); }},
                                           ShortRead{"UInt64", 8, [](DataReader& r) { r.ReadUInt64(); }},
                                           ShortRead{"Float", 4, [](DataReader& r) { r.ReadFloat(); }},
                                           ShortRead{"Bool", 1, [](DataReader& r) { r.ReadBool(); }},
                                           ShortRead{"Enum", 4, [](DataReader& r) { r.ReadEnum<Color>(); }},
                                           ShortRead{"StringCount", 4, [](DataReader& r) { r.ReadString(); }},
                                           ShortRead{"BytesCount", 4, [](DataReader& r) { r.ReadBytes(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QuilletDataReaderRead, Int64WithSevenBytesLeftInTheStream) {
  // No bound is given, so the stream's length serves as the bound, and a short read gives
  // OutOfBoundError instead of EndOfStreamError.
  DataReader r(StreamOf(std::vector<uint8_t>(7, 0xFF)));
  EXPECT_THROW(r.ReadInt64(), OutOfBoundError);
  // Four 0xFF bytes make -1. Had the failed read consumed more than three of the seven, this would
  // throw.
  EXPECT_EQ(r.ReadInt32(), -1);
}

TEST(QuilletDataReaderRead, CountPastTheBoundRaisesTheBoundErrorAfterTheCount) {
  // The stream holds the five bytes, the scope only four of them.
  const auto bytes = TableWriter().Int32(5).Raw("abcde").Result();
  // The count takes 4 bytes and the text ends at 9, one past the bound.
  DataReader r(StreamOf(bytes), 8);
  EXPECT_THROW(r.ReadString(), OutOfBoundError);
  // The count itself was read, the bytes were not.
  EXPECT_EQ(r.ReadInt32(), 0x64636261);

  // Position 4 plus this count is more than an int32 can hold, so adding them in 32 bits would
  // wrap and could let the block through the bound check.
  DataReader huge(StreamOf(TableWriter().Int32(std::numeric_limits<int32_t>::max()).Raw("ab").Result()));
  EXPECT_THROW(huge.ReadBytes(), OutOfBoundError);
}

TEST(QuilletDataReaderRead, NegativeCountIsAnArgumentError) {
  // A negative count is refused as a bad argument, unlike one that is merely too large. The
  // smallest int32 is tried as well because its negation does not fit in an int32.
  for (const int32_t count : {-1, std::numeric_limits<int32_t>::min()}) {
    DataReader r(StreamOf(TableWriter().Int32(count).Raw("abcd").Result()));
    EXPECT_THROW(r.ReadBytes(), std::invalid_argument) << count;
    DataReader s(StreamOf(TableWriter().Int32(count).Raw("abcd").Result()));
    EXPECT_THROW(s.ReadString(), std::invalid_argument) << count;
  }
}

TEST(QuilletDataReaderRead, BoundPastTheStreamEnd) {
  const auto bytes = TableWriter().Int32(6).Raw("abc").Result();
  // A block that the bound allows but the stream does not hold comes back shorter.
  DataReader block(StreamOf(bytes), 1000);
  // The count asks for 6 bytes and 3 are there. No error is raised, so a caller that needs the
  // full count has to compare the size.
  EXPECT_EQ(block.ReadBytes(), (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_THROW(block.ReadInt32(), EndOfStreamError);
  // ReadTag sees enough room before the bound, so the stream's end is an error there too.
  EXPECT_THROW(block.ReadTag(), EndOfStreamError);

  DataReader scalar(StreamOf({0x01, 0x02}), 1000);
  EXPECT_THROW(scalar.ReadInt32(), EndOfStreamError);
  // The failed read left both bytes in place, so the first can still be read.
  EXPECT_TRUE(scalar.ReadBool());
}

// Files are read through the value reader's window rather than in place: the same checks apply.
TEST(QuilletDataReaderRead, FileStreamsKeepTheSameBounds) {
  const auto bytes =
      TableWriter().Int32(9).BeginRecord().Int64(1).Raw("abc").EndRecord().String("tail").Result();
  testing::TempFile file(bytes);
  DataReader r(std::make_shared<FileStream>(file.Path()));
  EXPECT_EQ(r.ReadTag(), 9);
  // The record is 8 + 3 = 11 bytes. Once the int64 is read three remain, too few for an int32, a
  // tag or a string's count. The int is a result object that this handler leaves alone.
  r.ReadStruct<int>([](int&, DataReader& sub) {
    EXPECT_EQ(sub.ReadInt64(), 1);
    EXPECT_THROW(sub.ReadInt32(), OutOfBoundError);
    EXPECT_EQ(sub.ReadTag(), -1);
    EXPECT_THROW(sub.ReadString(), OutOfBoundError);
    EXPECT_EQ(sub.ReadBool(), true);
    // The handler has to use up 'b' and 'c' as well, because the parent goes on from where it
    // stops and the string's count comes next.
    sub.ReadBool();
    sub.ReadBool();
  });
  EXPECT_EQ(r.ReadString(), "tail");
  EXPECT_EQ(r.ReadTag(), -1);

  // The same 27 bytes read as one flat run: tag, record length, int64, three letters, then the
  // counted string. That reaches the end of the file, still far below bound 1000, so ReadTag tries
  // to read and fails.
  DataReader past(std::make_shared<FileStream>(file.Path()), 1000);
  past.ReadInt32();
  past.ReadInt32();
  past.ReadInt64();
  for (int i = 0; i < 3; ++i) past.ReadBool();
  EXPECT_EQ(past.ReadBytes().size(), 4u);
  EXPECT_THROW(past.ReadTag(), EndOfStreamError);
}

}  // namespace
}  // namespace quillet
