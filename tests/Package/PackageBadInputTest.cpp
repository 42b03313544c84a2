// Damaged packages: each gives a clear error (or null) and nothing is cached, never a crash.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstring>
#include <functional>
#include <future>

#include "Package/PackageError.h"
#include "Package/PackageLoader.h"
#include "PackageTestSupport.h"

namespace Wrenfel::Package {
namespace {

using ::testing::HasSubstr;

constexpr const char* kPath = "Tables/Item.bytes";

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, static_cast<uint16_t>(v));
  Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
// Offset of the end-of-central-directory record (the archives here have no comment).
size_t Eocd(const std::vector<uint8_t>& b) { return b.size() - 22; }
// Offset of the first central directory header.
size_t CentralDirectory(const std::vector<uint8_t>& b) { return Get32(b, Eocd(b) + 16); }

// An archive written by the zip library itself, with each entry's name stored as given (no UTF-8
// flag) and compressed with the given method.
std::vector<uint8_t> LibraryArchive(const std::filesystem::path& file,
                                    const std::vector<std::pair<std::string, std::string>>& entries,
                                    zip_int32_t method) {
  int error = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(zip, nullptr);
  for (const auto& [name, data] : entries) {
    zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
    zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_RAW);
    EXPECT_GE(index, 0) << zip_strerror(zip);
    EXPECT_EQ(zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), method, 9), 0);
  }
  EXPECT_EQ(zip_close(zip), 0);
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PackageBadInputTest : public testing::PackageStoreTest {
 protected:
  std::string Entry() const { return PackageConfig::HashPath(kPath, true).substr(2); }
  std::string Name() const { return PackageOf(kPath); }

  std::vector<uint8_t> Archive(std::vector<std::pair<std::string, std::string>> entries) const {
    return Pack::BuildArchive(std::move(entries));
  }
  void Store(std::vector<uint8_t> zip, std::string_view salt) {
    const auto bytes = Pack::EncipherPackage(std::move(zip), Name(), salt);
    WriteFile(DataFolder() / "Packages" / Name(),
              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
};

TEST_F(PackageBadInputTest, DamagedPackagesGiveAClearErrorAndAreNotCached) {
  const std::string content(5000, 'x');
  const struct {
    const char* what;
    std::function<std::vector<uint8_t>(const std::string& entry)> make;
    bool failsAtOpen;  // else the archive opens and the entry's read fails
    std::string salt;
  } cases[] = {
      {"an empty file", [](const std::string&) { return std::vector<uint8_t>(); }, true, ""},
      {"cut short",
       [&](const std::string& e) {
         auto z = Archive({{e, content}});
         z.resize(z.size() / 2);
         return z;
       },
       true, ""},
      {"central directory past the end",
       [&](const std::string& e) {
         auto z = Archive({{e, content}});
         Put32(z, Eocd(z) + 16, static_cast<uint32_t>(z.size() + 100));
         return z;
       },
       true, ""},
      {"entry count that overflows",
       [&](const std::string& e) {
         auto z = Archive({{e, content}});
         Put16(z, Eocd(z) + 8, 0xFFFF);
         Put16(z, Eocd(z) + 10, 0xFFFF);
         return z;
       },
       true, ""},
      {"a central directory header damaged",
       [&](const std::string& e) {
         auto z = Archive({{e, content}});
         z[CentralDirectory(z)] ^= 0xFF;
         return z;
       },
       true, ""},
      {"enciphered under another salt",
       [&](const std::string& e) {
         return Archive({{e, content}});
       },
       true, std::string(32, '7')},
      {"two entries of one name",
       [&](const std::string& e) {
         std::string twin = e;
         twin.back() = twin.back() == '0' ? '1' : '0';
         auto z = Archive({{e, content}, {twin, "other"}});
         // Give the second entry the first one's name, in its local and its central header.
         for (size_t at = 0;
              (at = std::string_view(reinterpret_cast<const char*>(z.data()), z.size()).find(twin, at)) !=
              std::string_view::npos;)
           std::memcpy(z.data() + at, e.data(), e.size());
         return z;
       },
       true, ""},
      {"entry data damaged",
       [&](const std::string& e) {
         auto z = Archive({{e, content}});
         const size_t data = 30 + e.size();  // the first entry's data follows its local header
         for (size_t k = data; k < data + 8; ++k) z[k] ^= 0x55;
         return z;
       },
       false, ""},
      {"entry whose local header lies in the central directory",
       [&](const std::string& e) {
         auto z = Archive({{e, content}});
         Put32(z, CentralDirectory(z) + 42, static_cast<uint32_t>(CentralDirectory(z)));
         return z;
       },
       false, ""},
      {"entry whose CRC does not match",
       [&](const std::string& e) {
         auto z = Archive({{e, content}});
         z[CentralDirectory(z) + 16] ^= 1;
         return z;
       },
       false, ""},
      {"entry that claims a huge size",
       [&](const std::string& e) {
         auto z = Archive({{e, content}});
         Put32(z, CentralDirectory(z) + 24, 0xFFFFFFF0u);
         return z;
       },
       false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PackageLoader::Reset();
    Store(c.make(Entry()), c.salt.empty() ? PackageConfig::HashSalt : c.salt);
    try {
      PackageLoader::ReadAllBytes(kPath);
      ADD_FAILURE() << "no error";
    } catch (const PackageError& e) {
      EXPECT_THAT(e.what(),
                  HasSubstr(c.failsAtOpen ? "PackageLoader open " + Name() + " failed: "
                                          : "PackageLoader read " + Entry() + " of " + Name() + " failed: "));
    }
    // Mended on disk, the next read works: a package that failed to open was not cached.
    Store(Archive({{Entry(), "mended"}}), PackageConfig::HashSalt);
    if (c.failsAtOpen) {
      EXPECT_EQ(PackageLoader::ReadAllText(kPath), "mended");
    } else {
      EXPECT_THROW(PackageLoader::ReadAllBytes(kPath), PackageError);  // the archive is in memory
      PackageLoader::Reset(Name());
      EXPECT_EQ(PackageLoader::ReadAllText(kPath), "mended");
    }
  }
  EXPECT_TRUE(errors_.empty());
}

TEST_F(PackageBadInputTest, ValidArchivesThatOtherReadersAcceptAreRead) {
  const std::filesystem::path scratch = DataFolder().parent_path() / "scratch.zip";
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> others;
    zip_int32_t method;
    std::string content;
  } cases[] = {
      // A name in the legacy code page beside ours: no name is there twice.
      {"a name with a byte that is not UTF-8", {{"caf\x82.txt", "other"}}, ZIP_CM_DEFLATE, "hello"},
      // bzip2 packs a long run far tighter than deflate can.
      {"bzip2 far beyond the deflate ratio", {}, ZIP_CM_BZIP2, std::string(8 << 20, 'z')},
      // Read by the zip library, which must see the entry at the index the store found it at.
      {"bzip2 beside other entries", {{"zz-last", "other"}, {"00-first", "first"}}, ZIP_CM_BZIP2, "hello"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PackageLoader::Reset();
    auto entries = c.others;
    entries.emplace_back(Entry(), c.content);
    Store(LibraryArchive(scratch, entries, c.method), PackageConfig::HashSalt);
    EXPECT_EQ(PackageLoader::ReadAllText(kPath), c.content);
  }
  EXPECT_TRUE(errors_.empty());
}

TEST_F(PackageBadInputTest, AnEntryAboveTheSizeLimitIsAnErrorNotAnAllocation) {
  PackageConfig::MaxEntrySize = 1 << 20;
  const std::filesystem::path scratch = DataFolder().parent_path() / "scratch.zip";
  Store(LibraryArchive(scratch, {{Entry(), std::string(2 << 20, 'z')}}, ZIP_CM_BZIP2),
        PackageConfig::HashSalt);
  try {
    PackageLoader::ReadAllBytes(kPath);
    ADD_FAILURE() << "no error";
  } catch (const PackageError& e) {
    EXPECT_THAT(e.what(), HasSubstr("PackageLoader read " + Entry() + " of " + Name() + " failed: "));
  }
}

TEST_F(PackageBadInputTest, AFifoAtAPackagePathIsAnErrorNotAWait) {
  std::filesystem::create_directories(DataFolder() / "Packages");
  ASSERT_EQ(::mkfifo((DataFolder() / "Packages" / Name()).c_str(), 0644), 0);
  // On a thread of its own, so that a read that blocks fails the test instead of hanging it.
  auto read = std::async(std::launch::async, [] {
    try {
      PackageLoader::ReadAllBytes(kPath);
    } catch (const PackageError&) {
      return true;
    }
    return false;
  });
  if (read.wait_for(std::chrono::seconds(30)) != std::future_status::timeout) {
    EXPECT_TRUE(read.get());
    return;
  }
  // A writer lets the blocked open go on, so the test ends.
  int writer = ::open((DataFolder() / "Packages" / Name()).c_str(), O_WRONLY);
  ::close(writer);
  ADD_FAILURE() << "the read blocks";
}

TEST_F(PackageBadInputTest, APackagePathThatIsAFolderIsAnError) {
  std::filesystem::create_directories(DataFolder() / "Packages" / Name());
  EXPECT_THROW(PackageLoader::ReadAllBytes(kPath), PackageError);
}

}  // namespace
}  // namespace Wrenfel::Package
