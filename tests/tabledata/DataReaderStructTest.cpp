/*
 * Exercises nested records, which ReadStruct reads by lending a handler a sub-reader bounded to
 * the record's length. Parent and sub-reader share one stream position, but each has its own bound
 * and its own ConvertNewLine. When the handler returns, the parent goes on from wherever it
 * stopped, so bytes left unread change what the parent reads next.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tabledata/DataReader.h"
#include "tests/tabledata/ReaderFixture.h"
#include "tests/tabledata/TableWriter.h"

namespace quillet {
namespace {

using testing::StreamOf;
using testing::TableWriter;

struct Item {
  int32_t id = 0;
  std::string name;
  // A vector of the still incomplete type is allowed here since C++17.
  std::vector<Item> parts;
};

// Shaped like a generated deserializer: fields by tag until the scope ends.
void ReadItem(Item& item, DataReader& r) {
  // ReadTag gives -1 once fewer than four bytes remain before the bound, which ends the loop for
  // the root and for a nested record alike.
  for (int32_t tag; (tag = r.ReadTag()) != -1;) {
    switch (tag) {
      case 1:
        item.id = r.ReadInt32();
        break;
      case 2:
        item.name = r.ReadString();
        break;
      case 3:
        // Recurses through the sub-reader, one call level per depth of nesting. Tag 3 may repeat,
        // and each occurrence appends a part.
        item.parts.push_back(r.ReadStruct<Item>(ReadItem));
        break;
      default:
        // FAIL records the failure and returns from ReadItem. Reading on would make no sense, as
        // the size of an unknown field is not stored with it.
        FAIL() << "unknown tag " << tag;
    }
  }
}

TEST(QuilletDataReaderStruct, NestedRecordsReadThroughTheirHandlers) {
  TableWriter w;
  w.Tag(1).Int32(10).Tag(3).BeginRecord();
  w.Tag(1).Int32(11).Tag(2).String("wheel").Tag(3).BeginRecord().Tag(1).Int32(12).EndRecord();
  // The first EndRecord closes the "wheel" record. The pair after it writes a record of length 0,
  // whose first ReadTag is already -1.
  w.EndRecord().Tag(3).BeginRecord().EndRecord().Tag(2).String("cart");
  DataReader r(StreamOf(w.Result()));
  Item root;
  ReadItem(root, r);
  EXPECT_EQ(root.id, 10);
  EXPECT_EQ(root.name, "cart");
  // Fatal on a mismatch, because the lines below index into the vector.
  ASSERT_EQ(root.parts.size(), 2u);
  EXPECT_EQ(root.parts[0].id, 11);
  EXPECT_EQ(root.parts[0].name, "wheel");
  ASSERT_EQ(root.parts[0].parts.size(), 1u);
  EXPECT_EQ(root.parts[0].parts[0].id, 12);
  EXPECT_EQ(root.parts[1].id, 0);  // an empty record is a default one
}

TEST(QuilletDataReaderStruct, AcceptsADeserializeHandler) {
  const DeserializeHandler<Item> handler = ReadItem;
  DataReader r(StreamOf(TableWriter().BeginRecord().Tag(1).Int32(5).EndRecord().Result()));
  EXPECT_EQ(r.ReadStruct<Item>(handler).id, 5);
}

TEST(QuilletDataReaderStruct, SubReaderStopsAtItsOwnBound) {
  // The record holds 4 bytes; the stream goes on with more.
  const auto bytes = TableWriter().BeginRecord().Int32(1).EndRecord().Int64(2).Result();
  DataReader r(StreamOf(bytes));
  // Without this flag the test would also pass if the handler were not called at all.
  bool raised = false;
  r.ReadStruct<Item>([&](Item&, DataReader& sub) {
    EXPECT_EQ(sub.ReadInt32(), 1);
    EXPECT_EQ(sub.ReadTag(), -1);
    // Eight more bytes follow in the stream, so it is the record's bound that refuses the read.
    EXPECT_THROW(sub.ReadBool(), OutOfBoundError);
    raised = true;
  });
  EXPECT_TRUE(raised);
  EXPECT_EQ(r.ReadInt64(), 2);  // the sub-reader moved the shared position
}

TEST(QuilletDataReaderStruct, ParentPositionIsWhereTheHandlerStopped) {
  const auto bytes = TableWriter().BeginRecord().Int32(1).Int32(2).EndRecord().Result();
  DataReader r(StreamOf(bytes));
  // Reads 4 of the record's 8 bytes. ReadStruct does not skip the rest, so the parent gets the 2
  // as its own next value.
  r.ReadStruct<Item>([](Item&, DataReader& sub) { sub.ReadInt32(); });
  EXPECT_EQ(r.ReadInt32(), 2);
}

TEST(QuilletDataReaderStruct, LengthsThatLeaveTheScopeRaiseTheBoundError) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // In turn: 100 bytes claimed with 4 left, a length below zero, and too few bytes for the length
  // itself. A negative record length gives OutOfBoundError, whereas a negative string or block
  // count gives std::invalid_argument.
  const Case cases[] = {
      {"LongerThanTheStream", TableWriter().Int32(100).Int32(1).Result()},
      {"NegativeLength", TableWriter().Int32(-8).Int32(1).Int32(2).Result()},
      {"LengthFieldCut", TableWriter().Raw("\x04\x00").Result()},
  };
  for (const auto& c : cases) {
    DataReader r(StreamOf(c.bytes));
    bool called = false;
    EXPECT_THROW(r.ReadStruct<Item>([&](Item&, DataReader&) { called = true; }), OutOfBoundError) << c.name;
    // The length has to be checked before the handler runs.
    EXPECT_FALSE(called) << c.name;
  }
}

TEST(QuilletDataReaderStruct, NestedRecordMayNotReachPastItsParent) {
  // The outer record is 12 bytes; the inner one claims 8 where only 4 of them are the outer's.
  TableWriter w;
  w.BeginRecord().Int32(0).Int32(8).Int32(7).EndRecord().Int32(99);
  DataReader r(StreamOf(w.Result()));
  r.ReadStruct<Item>([](Item&, DataReader& outer) {
    outer.ReadInt32();
    // The 99 after the outer record would fill up the claimed 8 bytes, so the stream alone could
    // satisfy this read. The parent's bound is what refuses it.
    EXPECT_THROW(outer.ReadStruct<Item>([](Item&, DataReader&) {}), OutOfBoundError);
    // Nothing consumed: the length is still there.
    EXPECT_EQ(outer.ReadInt32(), 8);
  });
}

TEST(QuilletDataReaderStruct, SubReadersTakeConvertNewLineWhenMade) {
  const auto bytes = TableWriter()
                         .BeginRecord()
                         .String("a\\nb")
                         .EndRecord()
                         .BeginRecord()
                         .String("a\\nb")
                         .EndRecord()
                         .Result();
  DataReader r(StreamOf(bytes));
  r.ConvertNewLine = true;
  std::string first, second;
  r.ReadStruct<Item>([&](Item&, DataReader& sub) {
    r.ConvertNewLine = false;  // a later change of the parent does not reach this sub-reader
    first = sub.ReadString();
  });
  // This sub-reader is made after the parent's flag went to false, so the backslash and n stay as
  // stored.
  r.ReadStruct<Item>([&](Item&, DataReader& sub) { second = sub.ReadString(); });
  EXPECT_EQ(first, "a\nb");
  EXPECT_EQ(second, "a\\nb");
}

TEST(QuilletDataReaderStruct, ThirdConstructorSharesThePosition) {
  auto stream = StreamOf(TableWriter().Int32(1).Int32(2).Int32(3).Result());
  DataReader parent(stream);
  // Bound 8 covers the first two int32s. The child reads bytes 0 to 3 and the parent 4 to 7, which
  // also brings the child to its bound.
  DataReader child(parent, 8);
  EXPECT_EQ(child.ReadInt32(), 1);
  EXPECT_EQ(parent.ReadInt32(), 2);
  EXPECT_THROW(child.ReadInt32(), OutOfBoundError);
  EXPECT_EQ(parent.ReadInt32(), 3);
}

TEST(QuilletDataReaderStruct, ReadersKeptPastTheirParentStillWork) {
  const auto bytes = TableWriter().BeginRecord().Int32(1).Int32(2).EndRecord().Int32(3).Result();
  // The optionals let both readers be made inside the handler and outlive root, so the stream and
  // position they share must not depend on root's lifetime.
  std::optional<DataReader> kept;
  std::optional<DataReader> made;
  {
    DataReader root(StreamOf(bytes));
    root.ReadStruct<Item>([&](Item&, DataReader& sub) {
      sub.ReadInt32();
      kept.emplace(sub);      // a copy of the lent nested reader
      made.emplace(sub, 16);  // a reader made from it with the third constructor
    });
  }
  // Both readers share a position, now at 8. The copy reads the 2 and stops at the record's end,
  // 12, while the other, with bound 16, goes on to the 3.
  EXPECT_EQ(kept->ReadInt32(), 2);
  EXPECT_THROW(kept->ReadInt32(), OutOfBoundError);
  EXPECT_EQ(made->ReadInt32(), 3);
}

}  // namespace
}  // namespace quillet
