/*
 * Tests zip writing and reading against two sources of archives. Written() goes through
 * WriteZipFile and a temporary folder, while Build lays an archive out byte by byte in memory and
 * notes where each piece starts. The noted offsets let the damage cases overwrite one field and
 * then check whether opening or reading is what fails. Other tests cover look-up by name, size
 * limits, reading on two threads and the error for a file that cannot be written. The reader gets
 * a pointer and a length, so the byte vector is kept alive beside it.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <future>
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
    // The fixed seed gives the same noise on each run. Random bytes hardly compress, so this entry
    // makes up nearly the whole archive, which the test that flips the middle byte relies on.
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

// Archives laid out by hand, so that every field the reader checks can be set: zip64 records and
// extra fields, a comment, names in any order, stored or deflated data.
struct Member {
  std::string name;
  std::string data;
  bool deflate = true;
};

struct Layout {
  bool zip64 = false;
  std::string comment;
};

// Where the pieces of a built archive start, for the cases that damage one.
struct Built {
  std::vector<uint8_t> bytes;
  std::vector<size_t> local;    // each member's local header
  std::vector<size_t> central;  // each member's central directory header
  size_t directory = 0;
  size_t end64 = 0;  // zip64 end record (zip64 layouts only)
  size_t end = 0;    // end record
};

// Appends the low bytes of value, lowest first, as zip stores its numbers: Put(b, 0x04034b50, 4)
// adds 50 4B 03 04. Higher bytes are dropped, and bytes may be at most 8.
void Put(std::vector<uint8_t>& b, uint64_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) b.push_back(static_cast<uint8_t>(value >> (8 * k)));
}
// Overwrites in place in the same byte order. The vector keeps its length, so the offsets noted in
// Built stay valid. There is no bounds check: at + bytes must lie within the vector.
void Set(std::vector<uint8_t>& b, size_t at, uint64_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) b[at + k] = static_cast<uint8_t>(value >> (8 * k));
}

std::string RawDeflate(const std::string& data) {
  z_stream z{};
  // Negative window bits ask zlib for a raw deflate stream without its own header and checksum,
  // which is the form a zip entry holds.
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound is the worst case for this input, so a single call with Z_FINISH has room to end
  // the stream. The string is cut to the real length afterwards.
  std::string out(deflateBound(&z, data.size()), '\0');
  // zlib's input pointer is not const by default, but deflate does not write through it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Writes local headers with their data, then the central directory, then the end records. Each
// offset is taken as b.size() just before its piece is appended, so the order of the statements is
// the file format itself.
Built Build(const std::vector<Member>& members, const Layout& layout = {}) {
  Built built;
  std::vector<uint8_t>& b = built.bytes;
  // All bits set in a 32-bit field means that the real value stands in the zip64 extra field. The
  // 16-bit entry counts use 0xFFFF in the same way.
  const uint32_t mark = 0xFFFFFFFF;
  // Kept from the first pass, because the central directory repeats the checksum and sizes of each
  // member.
  struct Sizes {
    uint32_t crc;
    uint64_t compressed, size;
  };
  std::vector<Sizes> sizes;
  for (const Member& m : members) {
    const std::string data = m.deflate ? RawDeflate(m.data) : m.data;
    // Taken over the uncompressed data, also for deflated members.
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size())));
    sizes.push_back({crc, data.size(), m.data.size()});
    built.local.push_back(b.size());
    Put(b, 0x04034b50, 4);
    Put(b, layout.zip64 ? 45 : 20, 2);
    Put(b, 0, 2);                  // flags
    Put(b, m.deflate ? 8 : 0, 2);  // method
    Put(b, 0, 4);                  // time and date
    Put(b, crc, 4);
    Put(b, layout.zip64 ? mark : data.size(), 4);
    Put(b, layout.zip64 ? mark : m.data.size(), 4);
    Put(b, m.name.size(), 2);
    // Two bytes of id, two of length and two 8-byte sizes make 20.
    Put(b, layout.zip64 ? 20 : 0, 2);
    b.insert(b.end(), m.name.begin(), m.name.end());
    if (layout.zip64) {
      Put(b, 1, 2);
      Put(b, 16, 2);
      // Uncompressed size first, then compressed: the reverse of the order in the header's own
      // fields.
      Put(b, m.data.size(), 8);
      Put(b, data.size(), 8);
    }
    b.insert(b.end(), data.begin(), data.end());
  }
  built.directory = b.size();
  for (size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    built.central.push_back(b.size());
    Put(b, 0x02014b50, 4);
    Put(b, 0x0314, 2);  // made by: Unix
    Put(b, layout.zip64 ? 45 : 20, 2);
    Put(b, 0, 2);
    Put(b, m.deflate ? 8 : 0, 2);
    Put(b, 0, 4);
    Put(b, sizes[i].crc, 4);
    Put(b, layout.zip64 ? mark : sizes[i].compressed, 4);
    Put(b, layout.zip64 ? mark : sizes[i].size, 4);
    Put(b, m.name.size(), 2);
    // As in the local header but with the 8-byte local offset added: 4 + 3 * 8 = 28.
    Put(b, layout.zip64 ? 28 : 0, 2);
    Put(b, 0, 2);  // comment
    Put(b, 0, 2);  // disk
    Put(b, 0, 2);  // internal attributes
    // The Unix mode goes into the upper 16 bits: a regular file with permissions 644, in octal.
    Put(b, 0100644u << 16, 4);
    Put(b, layout.zip64 ? mark : built.local[i], 4);
    b.insert(b.end(), m.name.begin(), m.name.end());
    if (layout.zip64) {
      Put(b, 1, 2);
      Put(b, 24, 2);
      Put(b, sizes[i].size, 8);
      Put(b, sizes[i].compressed, 8);
      Put(b, built.local[i], 8);
    }
  }
  // Measured before the end records are appended, so it covers the directory headers alone.
  const size_t directorySize = b.size() - built.directory;
  if (layout.zip64) {
    built.end64 = b.size();
    Put(b, 0x06064b50, 4);
    // The length of the record after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44. The signature and the
    // field itself are not counted.
    Put(b, 44, 8);
    Put(b, 45, 2);
    Put(b, 45, 2);
    Put(b, 0, 4);
    Put(b, 0, 4);
    Put(b, members.size(), 8);
    Put(b, members.size(), 8);
    Put(b, directorySize, 8);
    Put(b, built.directory, 8);
    // The locator is 20 bytes long and directly precedes the end record, so its offset field, 8
    // bytes in, lies at end - 12. One damage case uses that position.
    Put(b, 0x07064b50, 4);  // locator
    Put(b, 0, 4);
    Put(b, built.end64, 8);
    Put(b, 1, 4);
  }
  built.end = b.size();
  Put(b, 0x06054b50, 4);
  Put(b, 0, 4);
  Put(b, layout.zip64 ? 0xFFFF : members.size(), 2);
  Put(b, layout.zip64 ? 0xFFFF : members.size(), 2);
  Put(b, layout.zip64 ? mark : directorySize, 4);
  Put(b, layout.zip64 ? mark : built.directory, 4);
  Put(b, layout.comment.size(), 2);
  b.insert(b.end(), layout.comment.begin(), layout.comment.end());
  return built;
}

// The names are not sorted, and "b/text" is a prefix of "b/text2". The mix has deflated, stored
// and empty data; the sizes 3003 and 13 of the first two members are what the damage cases move by
// one.
const std::vector<Member> kMembers = {
    {"b/text", std::string(3000, 'b') + "end", true},
    {"a/stored", "kept as it is", false},
    {"c/empty", "", true},
    {"b/text2", "second", false},
};

TEST_F(ZipTest, WrittenEntriesReadBackByNameAndByPosition) {
  const std::vector<uint8_t> bytes = Written();
  ZipReader reader(bytes.data(), bytes.size());
  ASSERT_EQ(reader.EntryCount(), 3u);
  EXPECT_EQ(reader.NameAt(1), "dir/noise.bin");
  // One past the last entry gives an empty name and no exception, unlike ReadAt.
  EXPECT_EQ(reader.NameAt(3), "");
  EXPECT_EQ(reader.Find("a.txt"), 0u);
  EXPECT_EQ(reader.Find("A.txt"), std::nullopt);  // names are compared byte for byte
  EXPECT_EQ(reader.Find("missing"), std::nullopt);
  EXPECT_EQ(Text(reader.ReadAt(0)), "hello");
  EXPECT_EQ(Text(reader.ReadAt(*reader.Find("dir/noise.bin"))), noise_);
  EXPECT_EQ(Text(reader.ReadAt(2)), "");
  EXPECT_EQ(reader.DuplicateName(), std::nullopt);
}

TEST_F(ZipTest, EveryLayoutOfTheFormatReadsBack) {
  // The comment case carries the end record's signature inside the comment, where a search from
  // the back of the file meets it before the real one.
  const struct {
    const char* what;
    Layout layout;
    size_t trailing;  // bytes after the end record
  } cases[] = {
      {"plain", {}, 0},
      {"zip64 records and extra fields", {true, ""}, 0},
      {"an archive comment", {false, "comment PK\x05\x06 with a signature in it"}, 0},
      {"bytes after the end record", {}, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Built built = Build(kMembers, c.layout);
    // Added after building, so the end record still declares no comment although seven bytes
    // follow it.
    built.bytes.resize(built.bytes.size() + c.trailing, 0);
    ZipReader reader(built.bytes.data(), built.bytes.size());
    ASSERT_EQ(reader.EntryCount(), kMembers.size());
    for (size_t i = 0; i < kMembers.size(); ++i) {
      EXPECT_EQ(reader.NameAt(i), kMembers[i].name);
      // The names are out of order here, so look-ups go through the reader's own index.
      ASSERT_EQ(reader.Find(kMembers[i].name), i);
      EXPECT_EQ(Text(reader.ReadAt(i)), kMembers[i].data);
    }
    // "b" is only a prefix of two names, and "z" sorts after them all: a look-up that lands inside
    // the index and one that runs off its end both find nothing.
    EXPECT_EQ(reader.Find("b"), std::nullopt);
    EXPECT_EQ(reader.Find("z"), std::nullopt);
  }
}

TEST_F(ZipTest, TwoEntriesOfOneNameAreReportedAndTheFirstIsFound) {
  const Built built = Build({{"b", "first"}, {"a", "other"}, {"b", "second"}});
  ZipReader reader(built.bytes.data(), built.bytes.size());
  EXPECT_EQ(reader.DuplicateName(), "b");
  // Positions 0 and 2 share the name, and the look-up settles on the lower one.
  EXPECT_EQ(reader.Find("b"), 0u);
}

TEST_F(ZipTest, BytesThatAreNoArchiveAndDamagedEntriesThrow) {
  const std::string notZip = "plainly not a zip archive";
  EXPECT_THROW(ZipReader(reinterpret_cast<const uint8_t*>(notZip.data()), notZip.size()), ZipError);
  EXPECT_THROW(ZipReader(nullptr, 0), ZipError);

  // Flip a byte inside the noise entry's stored data: the archive opens, the entry does not read.
  std::vector<uint8_t> bytes = Written();
  ZipReader intact(bytes.data(), bytes.size());
  // The noise entry fills nearly the whole archive, so the middle byte belongs to its data. XOR
  // with a non-zero value is sure to change it.
  bytes[bytes.size() / 2] ^= 0x55;
  ZipReader damaged(bytes.data(), bytes.size());
  EXPECT_THROW(damaged.ReadAt(*damaged.Find("dir/noise.bin")), ZipError);
  EXPECT_EQ(Text(damaged.ReadAt(0)), "hello");
}

// Each case damages one field of a built archive; the archive then refuses to open, or opens
// and refuses to read the first entry ("b/text", deflated, or with stored set "a/stored").
TEST_F(ZipTest, DamagedStructureIsRefusedBeforeAnyByteOutsideTheArchiveIsRead) {
  // The step that must throw: the constructor, or ReadAt on an archive that opened.
  enum When { kOpen, kRead };
  const struct {
    const char* what;
    bool zip64;
    // Offsets are relative to the piece. The end record has its entry counts at 8 and 10,
    // directory size at 12 and directory offset at 16. A central header has the CRC at 16, sizes
    // at 20 and 24, name length at 28 and local offset at 42. Its fixed part is 46 bytes, so
    // "b/text" puts the extra field at 46 + 6. A local header's fixed part is 30 bytes, so the
    // first deflated byte is at 36.
    std::function<void(Built&)> damage;
    When when;
    size_t entry = 0;
  } cases[] = {
      {"too short for an end record", false, [](Built& b) { b.bytes.resize(21); }, kOpen},
      {"no end record", false, [](Built& b) { b.bytes[b.end] = 'X'; }, kOpen},
      {"split archive", false, [](Built& b) { Set(b.bytes, b.end + 4, 1, 2); }, kOpen},
      {"directory size past the end record", false,
       [](Built& b) { Set(b.bytes, b.end + 12, b.end - b.directory + 1, 4); }, kOpen},
      {"directory offset past the end", false, [](Built& b) { Set(b.bytes, b.end + 16, 0xFFFFFF00u, 4); },
       kOpen},
      {"more entries than the directory holds", false,
       [](Built& b) {
         // Both counts are changed together, so they still agree with each other. At 46 bytes or
         // more per header, 900 entries need at least 41400 bytes, while this directory has 4 * 46
         // + 28 = 212.
         Set(b.bytes, b.end + 8, 900, 2);
         Set(b.bytes, b.end + 10, 900, 2);
       },
       kOpen},
      {"a directory header's signature", false, [](Built& b) { b.bytes[b.central[1]] = 'X'; }, kOpen},
      {"a name running past the directory", false,
       [](Built& b) { Set(b.bytes, b.central.back() + 28, 0xFFFF, 2); }, kOpen},
      {"zip64 locator pointing past itself", true, [](Built& b) { Set(b.bytes, b.end - 12, b.end, 8); },
       kOpen},
      {"zip64 end record signature", true, [](Built& b) { b.bytes[b.end64] = 'X'; }, kOpen},
      {"zip64 directory offset past the end", true,
       [](Built& b) { Set(b.bytes, b.end64 + 48, 1ull << 60, 8); }, kOpen},
      {"zip64 entry count overflowing", true,
       [](Built& b) {
         // The largest 64-bit count: multiplied by the 46 bytes of a header, it no longer fits in
         // 64 bits.
         Set(b.bytes, b.end64 + 24, ~0ull, 8);
         Set(b.bytes, b.end64 + 32, ~0ull, 8);
       },
       kOpen},
      {"zip64 extra field too short for its marked fields", true,
       [](Built& b) { Set(b.bytes, b.central[0] + 46 + 6 + 2, 16, 2); }, kOpen},
      {"zip64 local offset far outside", true,
       [](Built& b) { Set(b.bytes, b.central[0] + 46 + 6 + 4 + 16, 1ull << 62, 8); }, kRead},
      {"zip64 compressed size far outside", true,
       [](Built& b) { Set(b.bytes, b.central[0] + 46 + 6 + 4 + 8, ~0ull - 5, 8); }, kRead},
      {"local header offset into the directory", false,
       [](Built& b) { Set(b.bytes, b.central[0] + 42, b.directory - 10, 4); }, kRead},
      {"local header signature", false, [](Built& b) { b.bytes[b.local[0]] = 'X'; }, kRead},
      {"local extra length past the directory", false,
       [](Built& b) { Set(b.bytes, b.local[0] + 28, 0xFFFF, 2); }, kRead},
      {"compressed size into the directory", false,
       [](Built& b) { Set(b.bytes, b.central[0] + 20, b.directory, 4); }, kRead},
      {"deflated size one short", false, [](Built& b) { Set(b.bytes, b.central[0] + 24, 3002, 4); }, kRead},
      {"deflated size one long", false, [](Built& b) { Set(b.bytes, b.central[0] + 24, 3004, 4); }, kRead},
      {"deflate stream damaged", false, [](Built& b) { b.bytes[b.local[0] + 36] ^= 0xFF; }, kRead},
      {"size no deflate stream reaches", false,
       [](Built& b) { Set(b.bytes, b.central[0] + 24, 0xFFFFFFF0u, 4); }, kRead},
      {"CRC", false, [](Built& b) { b.bytes[b.central[0] + 16] ^= 1; }, kRead},
      {"stored size one long", false, [](Built& b) { Set(b.bytes, b.central[1] + 24, 14, 4); }, kRead, 1},
      {"stored size one short", false, [](Built& b) { Set(b.bytes, b.central[1] + 24, 12, 4); }, kRead, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so one case's damage does not reach the next.
    Built built = Build(kMembers, {c.zip64, ""});
    c.damage(built);
    if (c.when == kOpen) {
      EXPECT_THROW(ZipReader(built.bytes.data(), built.bytes.size()), ZipError);
      continue;
    }
    ZipReader reader(built.bytes.data(), built.bytes.size());
    EXPECT_THROW(reader.ReadAt(c.entry), ZipError);
    // The read cases damage only member 0 or 1, so member 3 must come back whole.
    EXPECT_EQ(Text(reader.ReadAt(3)), "second");  // the other entries still read
  }
}

TEST_F(ZipTest, AnEntryAboveTheCallersLimitIsRefusedBeforeItIsRead) {
  const Built built = Build(kMembers);
  ZipReader reader(built.bytes.data(), built.bytes.size());
  // The entry holds 3000 + 3 bytes uncompressed. A limit of 3002 refuses it and 3003 accepts it,
  // so the limit is inclusive and applies to the uncompressed size.
  EXPECT_THROW(reader.ReadAt(0, 3002), ZipError);
  EXPECT_EQ(reader.ReadAt(0, 3003).size(), 3003u);
  EXPECT_THROW(reader.ReadAt(kMembers.size()), ZipError);
}

// Each thread inflates with its own state; run under ThreadSanitizer this shows any that is shared.
TEST_F(ZipTest, ReadsRunOnSeveralThreadsAtOnce) {
  const std::vector<uint8_t> bytes = Written();
  const ZipReader reader(bytes.data(), bytes.size());
  auto readAll = [&] {
    bool same = true;
    // After a first mismatch the && skips the remaining reads, and the result stays false.
    for (int round = 0; round < 20; ++round) same = same && Text(reader.ReadAt(1)) == noise_;
    return same;
  };
  // The explicit async policy forces a second thread. Under the default policy the work could be
  // deferred until get(), and the reads would then run one after the other.
  auto other = std::async(std::launch::async, readAll);
  EXPECT_TRUE(readAll());
  // Waits for the other thread, which uses reader and bytes by reference, before they go out of
  // scope.
  EXPECT_TRUE(other.get());
}

TEST_F(ZipTest, AnArchiveThatCannotBeWrittenThrowsWithTheSystemsReason) {
  const ZipEntry entries[] = {{"a", "x"}};
  try {
    WriteZipFile(dir_ / "no-folder" / "x.zip", entries);
    // Reached only if nothing was thrown; without it the test would pass silently.
    FAIL() << "no error";
  } catch (const ZipError& e) {
    EXPECT_EQ(e.SystemError(), ENOENT) << e.what();
    // The message must carry the full path as well as the system's error code.
    EXPECT_NE(std::string(e.what()).find((dir_ / "no-folder" / "x.zip").string()), std::string::npos);
  }
}

}  // namespace
}  // namespace engine
