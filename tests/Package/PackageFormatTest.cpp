// A layout written by an independent writer (Python's zipfile, hashlib and its own RC4) reads
// back through the loader, the manifest and the digest check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "PackageTestSupport.h"

namespace Wrenfel::Package {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PackageFormatTest : public testing::PackageStoreTest {};

TEST_F(PackageFormatTest, LoaderReadsAPackageSetWrittenByPython) {
  // The script path is a string literal joined at compile time, and the single quotes keep paths
  // with spaces whole. The versions and salt prefix come from the options that the C++ writer uses
  // in the other tests.
  const std::string command = "python3 '" WRENFEL_PACK_FORMAT_SCRIPT "' write --out '" +
                              DataFolder().string() + "' --app-version " + testing::kOptions.appVersion +
                              " --version " + testing::kOptions.version + " --salt-prefix " +
                              testing::kOptions.saltPrefix;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  // Putting the manifest in force makes the loader check the digest of each package it opens,
  // which gives the empty error list at the end its meaning.
  PackageLoader::PackageManifest = PackageManifest::Parse(ReadFile(DataFolder() / "Packages.manifest"));
  EXPECT_EQ(PackageLoader::PackageManifest->AppVersion, testing::kOptions.appVersion);
  EXPECT_EQ(PackageLoader::ReadAllText("Locales/en.json"),
            R"({"Greeting":"Hello {0}","ExtractPackage":"Unpacking"})");
  EXPECT_EQ(PackageLoader::ReadAllText("Données/été.txt"), "accentué");
  EXPECT_THAT(*PackageLoader::ReadAllLines("Texts/bom.txt"), ElementsAre("line one", "line two"));
  EXPECT_THAT(*PackageLoader::ReadAllBytes("Texts/empty.txt"), IsEmpty());
  const auto table = PackageLoader::ReadAllBytes("Tables/Item.bytes");
  ASSERT_TRUE(table);
  ASSERT_EQ(table->size(), 200000u);
  // Byte k is the low byte of k * 7919: 0, 239, 222 and so on. The assertion stops at the first
  // difference instead of reporting thousands.
  for (size_t k = 0; k < table->size(); ++k)
    ASSERT_EQ((*table)[k], static_cast<uint8_t>((k * 7919) & 0xFF)) << k;
  for (int k = 0; k < 40; ++k) {
    // Numbers below ten are padded, as in "Many/file07.txt".
    const auto text =
        PackageLoader::ReadAllText("Many/file" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".txt");
    ASSERT_TRUE(text) << k;
    // File k repeats its line k + 1 times. For k = 2 the line has 18 characters, so 54 are
    // expected.
    EXPECT_EQ(text->size(), (k + 1) * ("content of file " + std::to_string(k) + "\n").size());
  }
  EXPECT_THAT(errors_, IsEmpty());  // every package matched its digest
}

}  // namespace
}  // namespace Wrenfel::Package
