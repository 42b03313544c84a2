/*
 * Builds table files in memory with a chosen header and checks how DataReader::ReadHeader judges
 * them. TableFile writes tag, version, build id and digest in that order, and ReadHeader is
 * expected to stop at the first field that fails, so both its result and the position it leaves
 * are checked. Wrong values come back as a FileState, while a header that runs past the bound
 * throws OutOfBoundError.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tabledata/DataReader.h"
#include "tests/tabledata/ReaderFixture.h"
#include "tests/tabledata/TableWriter.h"

namespace quillet {
namespace {

using testing::Header;
using testing::StreamOf;
using testing::TableFile;
using testing::TableWriter;

// Two fields in 19 bytes: 4 for each tag, 4 for the int32, and 4 + 3 for the counted string. Some
// tests compute the digest from a second call, so the result must be the same each time.
std::vector<uint8_t> Body() { return TableWriter().Tag(1).Int32(42).Tag(2).String("row").Result(); }

struct HeaderCase {
  const char* name;
  Header header;
  // nullopt means that the caller names no id, so whatever the file holds is accepted.
  std::optional<std::string> expected;
  FileState state;
  // GoogleTest finds this overload by argument-dependent lookup and prints the case name instead
  // of the struct's raw bytes.
  friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }
};

class QuilletHeaderStates : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(QuilletHeaderStates, GiveTheFirstFailingCheck) {
  const auto& c = GetParam();
  DataReader reader(StreamOf(TableFile(c.header, Body())));
  // The view borrows the parameter's string, which GoogleTest keeps alive past this call.
  const auto expected = c.expected ? std::optional<std::string_view>(*c.expected) : std::nullopt;
  EXPECT_EQ(reader.ReadHeader(expected), c.state);
}

// With the digest left out, TableFile computes the right one from the body, so a case differs only
// in the fields it sets. A digest that is given is written as it is.
Header With(std::string tag, int32_t version, std::string id, std::optional<std::string> digest = {}) {
  return Header{std::move(tag), version, std::move(id), std::move(digest)};
}

// VersionCheckedBeforeId has both a wrong version and a wrong id and expects InvalidVersion, which
// pins the order of the checks. The names become test name suffixes, so they must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuilletHeaderStates,
    ::testing::Values(
        HeaderCase{"Ok", With("QL", 4, "b1"), "b1", FileState::OK},
        HeaderCase{"AnyIdWhenNoneExpected", With("QL", 4, "whatever"), std::nullopt, FileState::OK},
        HeaderCase{"EmptyIdExpectedAndGiven", With("QL", 4, ""), "", FileState::OK},
        HeaderCase{"TagOtherLetters", With("QX", 4, "b1"), "b1", FileState::InvalidTag},
        HeaderCase{"TagLowerCase", With("ql", 4, "b1"), "b1", FileState::InvalidTag},
        HeaderCase{"TagLonger", With("QLX", 4, "b1"), "b1", FileState::InvalidTag},
        HeaderCase{"TagEmpty", With("", 4, "b1"), "b1", FileState::InvalidTag},
        HeaderCase{"Version3", With("QL", 3, "b1"), "b1", FileState::InvalidVersion},
        HeaderCase{"Version5", With("QL", 5, "b1"), "b1", FileState::InvalidVersion},
        HeaderCase{"IdDiffersInCase", With("QL", 4, "Build"), "build", FileState::InvalidType},
        HeaderCase{"EmptyIdExpectedOtherGiven", With("QL", 4, "b1"), "", FileState::InvalidType},
        HeaderCase{"VersionCheckedBeforeId", With("QL", 3, "b2"), "b1", FileState::InvalidVersion},
        HeaderCase{"DigestEmpty", With("QL", 4, "b1", ""), std::nullopt, FileState::InvalidData}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuilletDataReaderHeader, UpperCaseDigestOfTheRightBytesIsRefused) {
  std::string digest = testing::Md5Hex(Body());
  // Md5Hex gives lower-case digits, so this changes the text but not the hash it stands for.
  // std::toupper needs a value in the unsigned char range, hence the inner cast.
  for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  DataReader reader(StreamOf(TableFile(With("QL", 4, "b1", digest), Body())));
  EXPECT_EQ(reader.ReadHeader(std::nullopt), FileState::InvalidData);
}

TEST(QuilletDataReaderHeader, OkLeavesThePositionAtTheFirstBodyByte) {
  DataReader reader(StreamOf(TableFile(Header{}, Body())));
  // Checking the digest means hashing the rest of the stream, so ReadHeader has to be back at byte
  // 57 when it returns: 6 for the tag, 4 for the version, 11 for the id, 36 for the digest.
  ASSERT_EQ(reader.ReadHeader("build-1"), FileState::OK);
  EXPECT_EQ(reader.ReadTag(), 1);
  EXPECT_EQ(reader.ReadInt32(), 42);
  EXPECT_EQ(reader.ReadTag(), 2);
  EXPECT_EQ(reader.ReadString(), "row");
  EXPECT_EQ(reader.ReadTag(), -1);
}

TEST(QuilletDataReaderHeader, FailureLeavesThePositionJustPastTheFailingField) {
  // After InvalidType the digest field is next, unread.
  const auto file = TableFile(Header{}, Body());
  DataReader reader(StreamOf(file));
  ASSERT_EQ(reader.ReadHeader("other"), FileState::InvalidType);
  EXPECT_EQ(reader.ReadString(), testing::Md5Hex(Body()));

  // A version failure leaves the id as the next field.
  DataReader versionReader(StreamOf(TableFile(With("QL", 9, "b1"), Body())));
  ASSERT_EQ(versionReader.ReadHeader(std::nullopt), FileState::InvalidVersion);
  EXPECT_EQ(versionReader.ReadString(), "b1");
}

TEST(QuilletDataReaderHeader, DigestCoversTheStreamPastTheBound) {
  auto file = TableFile(Header{}, Body());
  const auto boundBeforeExtra = static_cast<int64_t>(file.size());
  file.push_back(0x00);
  // The bound stops just before the added zero, yet the hash runs to the stream's end and takes
  // that byte in, so it no longer matches the stored digest.
  DataReader reader(StreamOf(file), boundBeforeExtra);
  EXPECT_EQ(reader.ReadHeader(std::nullopt), FileState::InvalidData);
}

TEST(QuilletDataReaderHeader, ChangedBodyByteGivesInvalidData) {
  auto file = TableFile(Header{}, Body());
  // Turns the final 'w' of the string (0x77) into 'v' (0x76) after the digest was written.
  file.back() ^= 0x01;
  DataReader reader(StreamOf(file));
  EXPECT_EQ(reader.ReadHeader(std::nullopt), FileState::InvalidData);
}

TEST(QuilletDataReaderHeader, StartsAtTheStreamsCurrentPosition) {
  std::vector<uint8_t> bytes{0xAA, 0xBB, 0xCC};
  const auto file = TableFile(Header{}, Body());
  bytes.insert(bytes.end(), file.begin(), file.end());
  auto stream = StreamOf(bytes);
  // The seek must come before the reader is made, because the reader starts where the stream
  // stands. From offset 0 the three extra bytes would be taken as part of the tag's count.
  stream->Seek(3);
  DataReader reader(stream);
  EXPECT_EQ(reader.ReadHeader("build-1"), FileState::OK);
}

TEST(QuilletDataReaderHeader, TruncatedHeaderRaisesTheBoundError) {
  // With an empty body the file is the header alone, so each cut shortens a header field, and the
  // uncut file still passes.
  const auto file = TableFile(Header{}, {});
  // Every cut inside the header fields runs a read past the end.
  for (size_t cut = 0; cut < file.size(); ++cut) {
    DataReader reader(StreamOf({file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)}));
    EXPECT_THROW(reader.ReadHeader(std::nullopt), OutOfBoundError) << "cut at " << cut;
  }
  DataReader whole(StreamOf(file));
  EXPECT_EQ(whole.ReadHeader(std::nullopt), FileState::OK);
}

TEST(QuilletDataReaderHeader, HeaderPastASmallBoundRaisesTheBoundError) {
  const auto file = TableFile(Header{}, Body());
  // Ten bytes hold just the tag (4 + 2) and the version (4), so the error comes from reading the
  // id's count.
  DataReader reader(StreamOf(file), 10);
  EXPECT_THROW(reader.ReadHeader(std::nullopt), OutOfBoundError);
}

TEST(QuilletDataReaderHeader, HugeTagCountIsRefusedWithoutReading) {
  // The count claims 2147483647 bytes and two follow, so it fails against the bound instead of
  // giving a short tag and InvalidTag.
  const auto file = TableWriter().Int32(0x7FFFFFFF).Raw("QL").Result();
  DataReader reader(StreamOf(file));
  EXPECT_THROW(reader.ReadHeader(std::nullopt), OutOfBoundError);
}

}  // namespace
}  // namespace quillet
