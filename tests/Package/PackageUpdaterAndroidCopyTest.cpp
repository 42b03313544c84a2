// On Android the extraction reads the shipped files through the HTTP client; a shipped file it
// cannot read is reported and skipped, and the next update fetches the package it missed.
#include <gtest/gtest.h>

#include "Package/PackageExtractor.h"
#include "engine/core/Application.h"
#include "tests/Package/PackageUpdaterFixture.h"

namespace Wrenfel::Package::testing {
namespace {

class PackageUpdaterAndroidCopyTest : public PackageUpdaterTest {
 protected:
  // The base SetUp installs a set first, which loads the locale into memory, so the copy errors
  // still have their texts after the data folder is deleted at the end. The manifest in force
  // stays in memory as well; a test that needs it unset has to reset it.
  void SetUp() override {
    PackageUpdaterTest::SetUp();
    engine::Application::SetPlatform(engine::Platform::Android);
    engine::Application::SetVersion(kOptions.appVersion);
    // One path per package, so removing one shipped package loses one path and leaves the other
    // two and the locale.
    paths_ = PathsInDistinctPackages(3);
    std::vector<Pack::PackFile> files{kLocale};
    for (const std::string& path : paths_) files.push_back({path, "shipped " + path});
    shipped_ = Pack::WriteLayout(files, kOptions, ShippedFolder());
    fs::remove_all(DataFolder());  // a first start
  }

  std::vector<std::string> paths_;
  Pack::PackSummary shipped_;
};

TEST_F(PackageUpdaterAndroidCopyTest, TheShippedSetIsCopied) {
  ASSERT_TRUE(Run(PackageExtractor::ExtractPackage()));

  EXPECT_TRUE(Holds(shipped_));
  EXPECT_FALSE(fs::exists(DataFolder() / "Packages.lock"));
  EXPECT_EQ(Tips("error: "), 0u);
  EXPECT_EQ(progress_.back(), 1.0f);
}

TEST_F(PackageUpdaterAndroidCopyTest, AMissingShippedPackageIsReportedSkippedAndFetchedByTheNextUpdate) {
  const std::string missing = PackageOf(paths_[1]);
  const fs::path source = ShippedFolder() / "Packages" / missing;
  fs::remove(source);

  ASSERT_TRUE(Run(PackageExtractor::ExtractPackage()));

  ASSERT_EQ(Tips("error: Copy " + source.string() + " failed: "), 1u) << ::testing::PrintToString(tips_);
  // The copy error is the last tip of the extraction, and being longer than its prefix shows that
  // {1} was filled in.
  EXPECT_NE(tips_.back().size(),
            ("error: Copy " + source.string() + " failed: ").size());  // the request's error
  EXPECT_FALSE(fs::exists(PackageRoot() / missing));
  EXPECT_TRUE(fs::exists(PackageRoot() / PackageOf(paths_[2])));  // the extraction went on
  EXPECT_FALSE(fs::exists(DataFolder() / "Packages.lock"));
  EXPECT_EQ(progress_.back(), 1.0f);

  // The same files under the same options as the shipped set, so the installed packages already
  // match the server's manifest and the request count below can be exactly 1.
  Pack::WriteLayout({kLocale,
                     {paths_[0], "shipped " + paths_[0]},
                     {paths_[1], "shipped " + paths_[1]},
                     {paths_[2], "shipped " + paths_[2]}},
                    kOptions, serverRoot_);
  EXPECT_EQ(Update(), true);
  EXPECT_TRUE(Holds(shipped_));
  EXPECT_EQ(PackageRequests(), 1u);
}

TEST_F(PackageUpdaterAndroidCopyTest, AMissingShippedManifestEndsTheExtractionAndKeepsTheLock) {
  fs::remove(ShippedFolder() / "Packages.manifest");

  ASSERT_TRUE(Run(PackageExtractor::ExtractPackage()));

  EXPECT_EQ(Tips("error: Copy " + (ShippedFolder() / "Packages.manifest").string() + " failed: "), 1u);
  // The lock stays when the manifest was not copied, while a skipped package, as in the test
  // above, still lets it go.
  EXPECT_TRUE(fs::exists(DataFolder() / "Packages.lock"));
  EXPECT_FALSE(fs::exists(DataFolder() / "Packages.manifest"));
}

TEST_F(PackageUpdaterAndroidCopyTest, AfterAnAppUpdateAShippedManifestThatCannotBeCopiedKeepsTheLock) {
  // The data folder holds a set of app version 1.4.1 while SetUp made the app report 1.4.2.
  Pack::PackOptions before = kOptions;
  before.appVersion = "1.4.1";
  Pack::WriteLayout({kLocale}, before, DataFolder());
  fs::remove(ShippedFolder() / "Packages.manifest");
  PackageLoader::PackageManifest.reset();  // as at the start of the process

  ASSERT_TRUE(Run(PackageExtractor::ExtractPackage()));

  EXPECT_TRUE(fs::exists(DataFolder() / "Packages.lock"));
  // The 1.4.1 manifest written above is gone too, so the old set is not left looking complete.
  EXPECT_FALSE(fs::exists(DataFolder() / "Packages.manifest"));
  EXPECT_FALSE(PackageLoader::PackageManifest.has_value());
  EXPECT_NE(progress_.back(), 1.0f);
}

}  // namespace
}  // namespace Wrenfel::Package::testing
