/*
 * Checks the Util helpers for relative paths, version comparison, a string view over a list and
 * gzip compression. The path and version tests walk tables of cases and stream the inputs into the
 * failure text, so a failing row can be told from the others. Compression is judged by unpacking
 * with zlib directly in Gunzip and comparing with the input. No state is shared between the tests,
 * but one of them depends on the process's current folder.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Utility/Util.h"

namespace Wrenfel {
namespace {

namespace fs = std::filesystem;

TEST(UtilTest, MakeRelativePath) {
  struct Case {
    const char* file;
    const char* start;
    const char* expected;
  };
  // Both paths are normalised, the common leading folders dropped, and one ".." written for each
  // folder left in start. From /data/app/cache/deep to /data/a.txt only /data is common, so app,
  // cache and deep give "../../../a.txt".
  const Case cases[] = {
      {"/data/app/files/a.txt", "/data/app/cache", "../files/a.txt"},
      {"/data/app/files/a.txt", "/data/app", "files/a.txt"},
      {"/data/appx/a.txt", "/data/app", "../appx/a.txt"},  // a text prefix is not a parent
      {"/data/a.txt", "/data/app/cache/deep", "../../../a.txt"},
      {"/other/a.txt", "/data/app", "../../other/a.txt"},
      {"/data/app/./files/../files//a.txt", "/data/app/cache/..", "files/a.txt"},
      {"/data/app/files/a.txt", "/data/app/", "files/a.txt"},  // a trailing separator is ignored
      {"/data/app/files/a.txt", "/", "data/app/files/a.txt"},
      {"/data/app", "/data/app", "."},
      {"/data", "/data/app/cache", "../.."},
      {"/data/app/files/", "/data/app", "files/"},  // a file path's trailing separator stays
      {"/data/appx/files/", "/data/app", "../appx/files/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Util::MakeRelativePath(c.file, c.start), c.expected) << c.file << " from " << c.start;
}

TEST(UtilTest, MakeRelativePathResolvesRelativePathsAgainstTheCurrentFolder) {
  // The generic form has forward slashes on every platform, which is what the expected results
  // use.
  const std::string cwd = fs::current_path().generic_string();
  EXPECT_EQ(Util::MakeRelativePath("sub/a.txt", cwd), "sub/a.txt");
  // The relative start "sub" becomes a folder inside the current one, so a file beside it is one
  // level up.
  EXPECT_EQ(Util::MakeRelativePath(cwd + "/b.txt", "sub"), "../b.txt");
  EXPECT_THROW(Util::MakeRelativePath("", cwd), fs::filesystem_error);
}

TEST(UtilTest, VersionCompare) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // Parts compare as numbers, so 1.10 is above 1.9. A missing part ranks below a present zero,
  // which makes 1.0 less than 1.0.0. Blanks around a part and a plus sign are accepted, and "-0"
  // reads as 0.
  const Case cases[] = {
      {"1.0.0", "1.0.0", 0},
      {"1.0.1", "1.0.0", 1},
      {"1.0", "1.0.0", -1},
      {"1.2.0", "1.2.0.0", -1},
      {"1.10", "1.9", 1},
      {"2.0", "10.0", -1},
      {"1.2.3.4", "1.2.3.5", -1},
      {"1.2.3.4", "1.2.3.4", 0},
      {" 1 . +2 ", "1.2", 0},
      {"-0.1", "0.1", 0},
      {"2147483647.0", "2147483646.9", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Util::VersionCompare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    // Swapping the arguments must turn the sign round, and equal versions stay at 0.
    EXPECT_EQ(Util::VersionCompare(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(UtilTest, VersionCompareRejectsMalformedVersions) {
  // Covers too many and too few parts, empty or blank ones, a sign without digits, trailing
  // letters and hexadecimal. 2147483648 is one above the largest allowed part.
  const char* bad[] = {
      "1.2.3.4.5", "a.b", "1",   "",     "1.", ".1", "1..2", "1.-1", "1.2147483648", "1.99999999999999999999",
      "1.2x",      "1. ", "1.+", "0x1.2"};
  for (const char* text : bad) {
    // Each text is tried on both sides, since a comparison that stopped early could leave the
    // second one unparsed.
    EXPECT_THROW(Util::VersionCompare(text, "1.0"), std::invalid_argument) << text;
    EXPECT_THROW(Util::VersionCompare("1.0", text), std::invalid_argument) << text;
  }
  try {
    Util::VersionCompare("1.2.3.4.5", "1.0");
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(
        e.what(),
        "Invalid version text \"1.2.3.4.5\": expected 2 to 4 dot-separated numbers from 0 to 2147483647");
  }
}

TEST(UtilTest, ToEnumerableStringIsALiveViewOfTheList) {
  std::vector<std::string> list{"a", "b"};
  auto view = Util::ToEnumerableString(list);
  list.push_back("c");  // may reallocate: the view still follows the list
  list[0] = "z";
  EXPECT_EQ(std::vector<std::string>(view.begin(), view.end()), (std::vector<std::string>{"z", "b", "c"}));
  EXPECT_EQ(view.size(), 3u);
}

std::vector<uint8_t> Gunzip(const std::vector<uint8_t>& gz) {
  z_stream stream{};
  // 15 selects the largest window, and adding 16 makes zlib refuse anything without a gzip header.
  EXPECT_EQ(inflateInit2(&stream, 16 + 15), Z_OK);  // gzip only
  std::vector<uint8_t> out;
  uint8_t chunk[4096];
  stream.next_in = const_cast<Bytef*>(gz.data());
  stream.avail_in = static_cast<uInt>(gz.size());
  int status;
  // Each round appends what inflate wrote, the chunk size less the space left. Truncated input
  // ends the loop with an error status instead of spinning, and the check below then fails.
  do {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
  } while (status == Z_OK);
  EXPECT_EQ(status, Z_STREAM_END);
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the gzip stream";
  inflateEnd(&stream);
  return out;
}

TEST(UtilTest, GZipCompressGivesAGzipStreamOfTheInput) {
  // The fixed seed gives the same noise in each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<uint8_t> noise(300'000);
  for (auto& b : noise) b = static_cast<uint8_t>(random());
  std::vector<uint8_t> repetitive(1'000'000, 'a');
  const std::vector<std::vector<uint8_t>> inputs{{}, {'x'}, noise, repetitive};
  for (const auto& input : inputs) {
    const std::vector<uint8_t> gz = Util::GZipCompress(input);
    // A gzip stream has at least a 10-byte header and an 8-byte trailer. The ASSERT stops the test
    // before the header bytes are read from something shorter.
    ASSERT_GE(gz.size(), 18u);
    EXPECT_EQ(gz[0], 0x1f);
    EXPECT_EQ(gz[1], 0x8b);
    EXPECT_EQ(gz[2], 8);  // deflate
    EXPECT_EQ(Gunzip(gz), input) << input.size();
  }
  // The round trip would also pass for data that was merely stored; this bound shows that a
  // million equal bytes really shrink.
  EXPECT_LT(Util::GZipCompress(repetitive).size(), 20'000u);
}

}  // namespace
}  // namespace Wrenfel
