/*
 * Pins the path hash, the salt and the file digest to fixed hex values, so a change to how one of
 * them is computed shows up here. The path tests set the static HashSalt themselves instead of
 * running the builder, and must do so before they call HashPath. The salt test passes its salts in
 * directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Package/PackageConfig.h"
#include "Package/PathHash.h"
#include "engine/core/TestSupport.h"

namespace Wrenfel::Package {
namespace {

// The digests below hold for this salt alone; changing it means computing them again.
constexpr const char* kSalt = "00112233445566778899aabbccddeeff";

class PackageConfigTest : public engine::testing::EngineTest {};

TEST_F(PackageConfigTest, InitialValuesBeforeTheBuilderRuns) {
  EXPECT_EQ(PackageConfig::Version, "0.0.0");
  EXPECT_TRUE(PackageConfig::HashSalt.empty());
  EXPECT_FALSE(PackageConfig::EnablePackageMode);
  EXPECT_EQ(PackageConfig::DownloadRetryCount, 0);
  EXPECT_TRUE(PackageConfig::UpdateUrl.empty());
  // Without a salt every path comes back as it is, back-slashes included.
  for (const char* path : {"Locales/en.json", "a\\b", ""}) {
    EXPECT_EQ(PackageConfig::HashPath(path, false), path);
    EXPECT_EQ(PackageConfig::HashPath(path, true), path);
  }
}

// Digests computed independently (SHA-1 of path + salt, hex).
TEST_F(PackageConfigTest, HashPathMatchesSha1OfPathAndSalt) {
  PackageConfig::HashSalt = kSalt;
  const struct {
    const char* path;
    const char* hex;
  } cases[] = {
      {"Locales/en.json", "0fbae77b0423349f0350852b16a14936c13823fd"},
      {"a", "09231b7071305016c7a5c288ae62aca76c90425d"},
      {"", "2ab31b2b0c25d5f6cbc9e082f80ab7cd27ec6315"},
      {"Données/été.txt", "a910faf434985a8c25f2f1c9886d06ef2557819c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string flat = PackageConfig::HashPath(c.path, false);
    EXPECT_EQ(flat, c.hex);
    const std::string split = PackageConfig::HashPath(c.path, true);
    // 40 hex digits plus two slashes: 0fbae77b... becomes 0/fb/ae77b... and so on. This is an
    // ASSERT because the indexing below needs the full length.
    ASSERT_EQ(split.size(), 42u);
    EXPECT_EQ(split[1], '/');
    EXPECT_EQ(split[4], '/');
    std::string joined = split;
    // The later slash goes first; erasing index 1 before it would move it to index 3.
    joined.erase(4, 1);
    joined.erase(1, 1);
    EXPECT_EQ(joined, flat);
    EXPECT_EQ(PackageConfig::PackagePassword(c.path), split);
  }
}

TEST_F(PackageConfigTest, BackSlashesHashLikeSlashes) {
  PackageConfig::HashSalt = kSalt;
  EXPECT_EQ(PackageConfig::HashPath("Locales\\en.json", false),
            PackageConfig::HashPath("Locales/en.json", false));
  EXPECT_EQ(PackageConfig::HashPath("a\\b\\c", true), PackageConfig::HashPath("a/b/c", true));
}

TEST_F(PackageConfigTest, SaltFollowsTheAppVersion) {
  EXPECT_EQ(detail::MakeHashSalt("WrnfDemo1", "1.4.2"), "d76a8b9f28e3ba079ba9ee2c3c73b3b6");
  const std::string next = detail::MakeHashSalt("WrnfDemo1", "1.4.3");
  EXPECT_EQ(next, "a25835fe7155ab432ff8f6ff81dd05a0");
  // The same path hashes differently under the next version's salt, so hashed paths do not carry
  // over between app versions.
  EXPECT_NE(detail::HashPath("Locales/en.json", "d76a8b9f28e3ba079ba9ee2c3c73b3b6", true),
            detail::HashPath("Locales/en.json", next, true));
}

TEST_F(PackageConfigTest, FileHashIsTheMd5OfTheFile) {
  const auto file = std::filesystem::temp_directory_path() / "wrenfel-filehash.txt";
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // the file is hashed.
  std::ofstream(file, std::ios::binary) << "abc";
  EXPECT_EQ(PackageConfig::FileHash(file.string()), "900150983cd24fb0d6963f7d28e17f72");
  std::filesystem::remove(file);
  // A missing file throws instead of giving an empty digest.
  EXPECT_THROW(PackageConfig::FileHash(file.string()), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace Wrenfel::Package
