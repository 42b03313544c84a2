#include <gtest/gtest.h>

#include <memory>

#include "tabledata/DataReader.h"
#include "tabledata/FileStream.h"
#include "tests/tabledata/ReaderFixture.h"
#include "tests/tabledata/TableWriter.h"

namespace quillet {
namespace {

// A small table file written out byte by byte, so the layout cannot drift together with the
// writer: header, an int32, a string, a nested record with its length, a float.
// clang-format off
const std::vector<uint8_t> kPinned = {
    0x02, 0x00, 0x00, 0x00, 'Q', 'L',                                   // tag
    0x04, 0x00, 0x00, 0x00,                                             // version
    0x02, 0x00, 0x00, 0x00, 't', '1',                                   // build identifier
    0x20, 0x00, 0x00, 0x00,                                             // digest: 32 hex digits
    '0', '5', '7', '0', 'f', 'f', '4', 'f', '6', '7', 'c', '0', '5', 'c', 'f', 'f',  //
    '4', '1', '8', 'c', 'c', '5', '4', 'a', '7', 'a', 'c', '9', 'c', 'd', '3', 'd',  //
    0x01, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF,                     // 1: int32 -2
    0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 'h', 0xC3, 0xA9,   // 2: "hé"
    0x03, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00,                     // 3: record of 17 bytes
    0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //   1: int64 5
    0x06, 0x00, 0x00, 0x00, 0x01,                                       //   6: bool true
    0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,                     // 5: float 1.0
};
// clang-format on

TEST(QuilletPinnedLayout, WriterProducesTheSameBytes) {
  testing::TableWriter body;
  body.Tag(1).Int32(-2).Tag(2).String("h\xC3\xA9").Tag(3).BeginRecord();
  body.Tag(1).Int64(5).Tag(6).Bool(true).EndRecord().Tag(5).Float(1.0f);
  EXPECT_EQ(testing::TableFile({.buildId = "t1", .digest = std::nullopt}, body.Result()), kPinned);
}

TEST(QuilletPinnedLayout, ReadsFromAFile) {
  testing::TempFile file(kPinned);
  DataReader r(std::make_shared<FileStream>(file.Path()));
  ASSERT_EQ(r.ReadHeader("t1"), FileState::OK);
  EXPECT_EQ(r.ReadTag(), 1);
  EXPECT_EQ(r.ReadInt32(), -2);
  EXPECT_EQ(r.ReadTag(), 2);
  EXPECT_EQ(r.ReadString(), "h\xC3\xA9");
  EXPECT_EQ(r.ReadTag(), 3);
  int64_t number = 0;
  bool flag = false;
  r.ReadStruct<int>([&](int&, DataReader& sub) {
    for (int32_t tag; (tag = sub.ReadTag()) != -1;) {
      if (tag == 1) number = sub.ReadInt64();
      if (tag == 6) flag = sub.ReadBool();
    }
  });
  EXPECT_EQ(number, 5);
  EXPECT_TRUE(flag);
  EXPECT_EQ(r.ReadTag(), 5);
  EXPECT_EQ(r.ReadFloat(), 1.0f);
  EXPECT_EQ(r.ReadTag(), -1);
}

}  // namespace
}  // namespace quillet
