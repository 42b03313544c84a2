/*
 * Checks what ReadString does to stored text: with ConvertNewLine set it turns a written backslash
 * and n into a line feed, and it replaces bytes that are not valid UTF-8.
 */
#include <gtest/gtest.h>

#include "tabledata/DataReader.h"
#include "tests/tabledata/ReaderFixture.h"
#include "tests/tabledata/TableWriter.h"

namespace quillet {
namespace {

using testing::StreamOf;
using testing::TableWriter;

std::string ReadOne(std::string_view stored, bool convert) {
  DataReader r(StreamOf(TableWriter().String(stored).Result()));
  r.ConvertNewLine = convert;
  return r.ReadString();
}

TEST(QuilletDataReaderString, ConvertNewLineTurnsOnlyBackslashNIntoALineFeed) {
  struct Case {
    std::string_view stored, converted;
  };
  // A backslash does not escape the one after it: in backslash, backslash, n the first is copied
  // and the other two become a line feed.
  const Case cases[] = {
      {"\\nx", "\nx"},
      {"a\\n\\nb", "a\n\nb"},
      {"\\t\\r\\\\", "\\t\\r\\\\"},  // no other escape is interpreted
      {"\\\\n", "\\\n"},             // pairs are taken left to right
      {"end\\", "end\\"},
      {"\\N", "\\N"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadOne(c.stored, true), c.converted) << c.stored;
    EXPECT_EQ(ReadOne(c.stored, false), c.stored) << c.stored;
  }
}

TEST(QuilletDataReaderString, InvalidUtf8IsReplacedNotRefused) {
  // 0xFF cannot occur in UTF-8, so it becomes U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(ReadOne("ok\xFF", false), "ok\xEF\xBF\xBD");
  DataReader r(StreamOf(TableWriter().Bytes({0xFF}).Result()));
  EXPECT_EQ(r.ReadBytes(), std::vector<uint8_t>{0xFF});  // byte blocks are not decoded
}

}  // namespace
}  // namespace quillet
