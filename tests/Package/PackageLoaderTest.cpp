/*
 * Writes small layouts into the data or shipped folder and reads them back through PackageLoader's
 * static functions. The loader keeps state between calls: the opened packages, the manifest in
 * force and the folder chosen at first use. Many tests therefore change the files or settings
 * behind its back, show that the old answer persists, then reset and show the new one. Missing
 * files come back as nullopt, and trouble with a package is seen in the error lines gathered by
 * the base fixture.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "Package/PackageError.h"
#include "Package/PackageLoader.h"
#include "PackageTestSupport.h"
#include "Utility/Hash.h"

namespace Wrenfel::Package {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PackageLoaderTest : public testing::PackageStoreTest {
 protected:
  Pack::PackSummary Write(const std::vector<Pack::PackFile>& files, const std::filesystem::path& folder) {
    return Pack::WriteLayout(files, testing::kOptions, folder);
  }
  // Where the package that holds a logical path lies on disk, for tests that remove, measure or
  // digest the file.
  std::filesystem::path PackageFile(std::string_view logicalPath) const {
    return DataFolder() / "Packages" / PackageOf(logicalPath);
  }

  // Two logical paths that land in one package.
  static std::pair<std::string, std::string> TwoPathsOfOnePackage() {
    // Maps each package name to the first path that produced it. A package name depends on just
    // the first character of the path's hash, so a repeat soon turns up and the endless loop ends.
    std::map<std::string, std::string> seen;
    for (int i = 0;; ++i) {
      std::string path = "Tables/t" + std::to_string(i) + ".txt";
      auto [it, fresh] = seen.emplace(PackageOf(path), path);
      // emplace keeps the existing entry on a repeat, so it->second is the earlier path and the
      // two returned paths differ.
      if (!fresh) return {it->second, path};
    }
  }
};

TEST_F(PackageLoaderTest, ReadsBytesTextAndLinesOfEachFile) {
  // The literal is split after the byte order mark because a hex escape would take the following
  // "a" as one more digit. The UTF-16 text needs its explicit length of 4, or it would end at the
  // first zero byte.
  Write({{"Locales/en.json", R"({"Hello":"Hi"})"},
         {"Texts/bom.txt",
          "\xEF\xBB\xBF"
          "a\r\nb\n"},
         {"Texts/empty.txt", ""},
         {"Texts/utf16.txt", std::string("h\0i\0", 4)}},
        DataFolder());

  EXPECT_EQ(PackageLoader::ReadAllText("Locales/en.json"), R"({"Hello":"Hi"})");
  // Reading as text keeps the mark and the line ends, while reading as lines drops both. The final
  // line feed adds no empty third line.
  EXPECT_EQ(PackageLoader::ReadAllText("Texts/bom.txt"),
            "\xEF\xBB\xBF"
            "a\r\nb\n");
  EXPECT_THAT(*PackageLoader::ReadAllLines("Texts/bom.txt"), ElementsAre("a", "b"));
  EXPECT_THAT(*PackageLoader::ReadAllBytes("Texts/empty.txt"), IsEmpty());
  EXPECT_THAT(*PackageLoader::ReadAllLines("Texts/empty.txt"), IsEmpty());
  // Four bytes, two for each character, become the two letters "hi".
  EXPECT_EQ(PackageLoader::ReadAllText("Texts/utf16.txt", TextEncoding::UTF16LE), "hi");
  // Back-slashes name the same file.
  EXPECT_EQ(PackageLoader::ReadAllText("Locales\\en.json"), R"({"Hello":"Hi"})");
  EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(PackageLoaderTest, AFileInNoPackageIsNull) {
  const auto [a, b] = TwoPathsOfOnePackage();
  // Only a is written, so b resolves to a package that exists but does not contain it.
  Write({{a, "A"}}, DataFolder());
  // The package exists but has no such entry: null without a line.
  EXPECT_EQ(PackageLoader::ReadAllBytes(b), std::nullopt);
  EXPECT_THAT(errors_, IsEmpty());

  // The package file is missing: a line at every read, and nothing is remembered.
  std::filesystem::remove(PackageFile(a));
  // The package was opened by the read above and would still be served from memory without this.
  PackageLoader::Reset();
  EXPECT_EQ(PackageLoader::ReadAllText(a), std::nullopt);
  EXPECT_EQ(PackageLoader::ReadAllLines(a), std::nullopt);
  const std::string line = "PackageLoader find " + PackageOf(a) + " failed";
  EXPECT_THAT(errors_, ElementsAre(line, line));
  // No Reset comes before the next read: it succeeds because the failures were not cached.
  Write({{a, "A"}}, DataFolder());
  EXPECT_EQ(PackageLoader::ReadAllText(a), "A");
}

TEST_F(PackageLoaderTest, AnOpenPackageIsServedFromMemoryUntilReset) {
  const auto [a, b] = TwoPathsOfOnePackage();
  Write({{a, "old a"}, {b, "old b"}}, DataFolder());
  EXPECT_EQ(PackageLoader::ReadAllText(a), "old a");
  const std::string name = PackageOf(a);

  // The files on disk change while the package is open, so the reads below tell memory from disk.
  Write({{a, "new a"}, {b, "new b"}}, DataFolder());
  EXPECT_EQ(PackageLoader::ReadAllText(b), "old b");  // same package, opened once
  PackageLoader::Reset(a);                            // a logical path names no cached package
  EXPECT_EQ(PackageLoader::ReadAllText(a), "old a");
  PackageLoader::Reset(name);
  EXPECT_EQ(PackageLoader::ReadAllText(a), "new a");

  // The package was opened again under its new content just above, so b can still be read without
  // the file.
  std::filesystem::remove(PackageFile(a));
  EXPECT_EQ(PackageLoader::ReadAllText(b), "new b");
  PackageLoader::Reset();
  EXPECT_EQ(PackageLoader::ReadAllText(b), std::nullopt);
}

TEST_F(PackageLoaderTest, TheManifestInForceChecksEachPackageWhenItOpens) {
  const auto summary = Write({{"a.txt", "A"}}, DataFolder());
  const std::string name = PackageOf("a.txt");
  const std::string md5 = Hash::FileMD5(PackageFile("a.txt").string());
  const std::string verify = "PackageLoader verify " + name + " failed";

  // Digests are compared letter by letter, so the same digest in capitals counts as a mismatch.
  std::string upper = md5;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const struct {
    const char* what;
    // Unset means that no manifest is in force, and then nothing is checked. A manifest without
    // the package is different: that counts as a failed check.
    std::optional<PackageManifest> manifest;
    bool logged;
  } cases[] = {
      {"no manifest in force", std::nullopt, false},
      {"listed with its digest", summary.manifest, false},
      {"not listed", PackageManifest{"1.4.2", "1.4.2.1", {}}, true},
      {"listed with another digest", PackageManifest{"1.4.2", "1.4.2.1", {{name, std::string(32, '0')}}},
       true},
      {"digest in capitals", PackageManifest{"1.4.2", "1.4.2.1", {{name, upper}}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    errors_.clear();
    // The check happens when a package opens, so the package kept from the previous case must be
    // dropped first.
    PackageLoader::Reset();
    PackageLoader::PackageManifest = c.manifest;
    EXPECT_EQ(PackageLoader::ReadAllText("a.txt"), "A");  // the check only logs
    EXPECT_EQ(PackageLoader::ReadAllText("a.txt"), "A");  // and only at the open
    // Two reads give one line at most, since the second is served from the open package.
    EXPECT_EQ(errors_, c.logged ? std::vector<std::string>{verify} : std::vector<std::string>{});
  }
}

// Packages of several MiB are digested and deciphered side by side, piece by piece.
TEST_F(PackageLoaderTest, ALargePackageReadsWholeWithAndWithoutTheDigestCheck) {
  // A fixed seed gives the same bytes on each run.
  std::mt19937 random(7);
  // 6 << 20 is 6291456 bytes, or 6 MiB.
  std::string big(6 << 20, '\0');
  for (char& c : big) c = static_cast<char>(random());
  const auto summary = Write({{"big.bin", big}, {"small.txt", "s"}}, DataFolder());
  // Random bytes hardly compress, so the package file stays above 4 MiB. The assertion guards
  // this, because a small file would not exercise reading in pieces.
  ASSERT_GT(std::filesystem::file_size(PackageFile("big.bin")), 4u << 20);
  for (bool manifest : {false, true}) {
    SCOPED_TRACE(manifest);
    PackageLoader::Reset();
    if (manifest) PackageLoader::PackageManifest = summary.manifest;
    const auto bytes = PackageLoader::ReadAllBytes("big.bin");
    ASSERT_TRUE(bytes);
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of binary data.
    EXPECT_TRUE(std::string(bytes->begin(), bytes->end()) == big);
  }
  EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(PackageLoaderTest, ThePackageFolderIsChosenAtTheFirstUse) {
  Write({{"a.txt", "shipped"}}, ShippedFolder());
  Write({{"a.txt", "data"}}, DataFolder());
  // With package mode off the shipped folder is chosen. Switching it on two lines later comes too
  // late, as the choice was made by the call in between.
  PackageConfig::EnablePackageMode = false;
  EXPECT_EQ(PackageLoader::ResolvePackage("a.txt").size(), 40u);  // any operation is a first use
  PackageConfig::EnablePackageMode = true;
  EXPECT_EQ(PackageLoader::ReadAllText("a.txt"), "shipped");

  // Drops the choice of folder as well, so the next read decides again with package mode on.
  PackageLoader::ResetForTests();
  EXPECT_EQ(PackageLoader::ReadAllText("a.txt"), "data");
}

TEST_F(PackageLoaderTest, ResolvePackageNamesThePackageOfAnyPath) {
  for (const char* path : {"Locales/en.json", "not/there.bin", ""}) {
    SCOPED_TRACE(path);
    const std::string name = PackageLoader::ResolvePackage(path);
    EXPECT_TRUE(PackageManifest::IsPackageFileName(name));
    // Two steps: hash the path, then hash the first character of the result. All paths whose
    // hashes begin with the same character share one package. Even the empty path gets a name.
    EXPECT_EQ(name, PackageConfig::HashPath(PackageConfig::HashPath(path, true).substr(0, 1), false));
  }
  // Resolving is pure calculation and creates nothing on disk.
  EXPECT_FALSE(std::filesystem::exists(DataFolder() / "Packages"));
}

// Hashing without salt would read the wrong names: "Locales/en.json" would become the package
// file "L". The loader refuses instead of touching the file system.
TEST_F(PackageLoaderTest, WithoutSaltReadsAreRefused) {
  PackageConfig::HashSalt.clear();
  // Placed where an unsalted lookup would end up, so a loader that went on would find a file here
  // and report a different error.
  WriteFile(DataFolder() / "Packages" / "L", "not a package");
  EXPECT_EQ(PackageLoader::ReadAllBytes("Locales/en.json"), std::nullopt);
  EXPECT_EQ(PackageLoader::ReadAllText("Locales/en.json"), std::nullopt);
  // An empty string stands for failure here, where the reads return nullopt.
  EXPECT_EQ(PackageLoader::ResolvePackage("Locales/en.json"), "");
  EXPECT_THAT(errors_, ElementsAre("PackageLoader read Locales/en.json failed: no hash salt is set",
                                   "PackageLoader read Locales/en.json failed: no hash salt is set",
                                   "PackageLoader resolve Locales/en.json failed: no hash salt is set"));
}

}  // namespace
}  // namespace Wrenfel::Package
