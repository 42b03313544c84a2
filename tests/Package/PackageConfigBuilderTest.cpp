/*
 * Checks how PackageConfigBuilder fills the static settings of PackageConfig from the build
 * constants, the application version and the PreviewMode preference. The fixture sets the version
 * first, since the package version, the salt and the update address are built from it. The first
 * builder call fills the settings once; after that a call changes just its own part, the salt or
 * the update address. A test that needs a fresh fill therefore resets the builder and sets the
 * preference before calling it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Package/PackageBuildSettings.h"
#include "Package/PackageConfig.h"
#include "Package/PackageConfigBuilder.h"
#include "Package/PathHash.h"
#include "engine/core/Application.h"
#include "engine/core/Preferences.h"
#include "engine/core/TestSupport.h"

namespace Wrenfel::Package {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kRoot(BuildSettings::kContentServerRoot);

class PackageConfigBuilderTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::Application::SetVersion("1.4.2");
  }
};

// The settings are filled by whichever builder call comes first, so asking for the salt is enough
// to set them all. UpdateUrl stays empty here because SetUpdateUrl has not run.
TEST_F(PackageConfigBuilderTest, FirstUseFillsTheSettingsForThisBuild) {
  PackageConfigBuilder::RefreshHashSalt();
  EXPECT_TRUE(PackageConfig::EnablePackageMode);
  EXPECT_EQ(PackageConfig::AppStore, "GooglePlay");
  EXPECT_EQ(PackageConfig::Version, "1.4.2.1");
  EXPECT_EQ(PackageConfig::ApiUrl, std::string(BuildSettings::kApiRootDefault) + "/qorn/api");
  EXPECT_THAT(PackageConfig::UpdateUrl, IsEmpty());
  EXPECT_EQ(PackageConfig::DownloadRetryCount, 3);
  EXPECT_EQ(PackageConfig::HashSalt, detail::MakeHashSalt(BuildSettings::kSaltPrefix, "1.4.2"));
  EXPECT_THAT(PackageConfig::SearchPathList, ElementsAre("Scripts", "Scripts/Shared"));
  EXPECT_EQ(PackageConfig::RemoteLoadPath, kRoot + "/static/Update");

  // Once only: a later use leaves changed settings alone.
  PackageConfig::Version = "2.0.0.5";
  // A second fill here would put Version back to 1.4.2.1.
  PackageConfigBuilder::SetUpdateUrl(false);
  EXPECT_EQ(PackageConfig::Version, "2.0.0.5");
}

TEST_F(PackageConfigBuilderTest, PreviewModeAtTheStartAddsPreviewToTheRemoteLoadPath) {
  // Of these values only 1 turns preview on: 2 gives the plain path, as 0 does.
  for (const auto& [value, path] :
       {std::pair{1, kRoot + "/static/Update/Preview"}, std::pair{0, kRoot + "/static/Update"},
        std::pair{2, kRoot + "/static/Update"}}) {
    SCOPED_TRACE(value);
    // Without the reset the second and third rows would keep the first row's path, since the fill
    // happens once.
    PackageConfigBuilder::ResetForTests();
    engine::Preferences::SetInt("PreviewMode", value);
    PackageConfigBuilder::RefreshHashSalt();
    EXPECT_EQ(PackageConfig::RemoteLoadPath, path);
    EXPECT_THAT(PackageConfig::UpdateUrl, IsEmpty());
  }
}

TEST_F(PackageConfigBuilderTest, RefreshHashSaltFollowsTheApplicationVersion) {
  PackageConfigBuilder::RefreshHashSalt();
  const std::string first = PackageConfig::HashSalt;
  PackageConfigBuilder::RefreshHashSalt();
  EXPECT_EQ(PackageConfig::HashSalt, first);
  engine::Application::SetVersion("1.4.3");
  PackageConfigBuilder::RefreshHashSalt();
  EXPECT_NE(PackageConfig::HashSalt, first);
  EXPECT_EQ(PackageConfig::HashSalt, detail::MakeHashSalt(BuildSettings::kSaltPrefix, "1.4.3"));
  EXPECT_EQ(PackageConfig::Version, "1.4.2.1");  // the salt only
}

TEST_F(PackageConfigBuilderTest, SetUpdateUrlLeavesOneBaseAndSavesThePreference) {
  PackageConfigBuilder::SetUpdateUrl(true);
  EXPECT_THAT(PackageConfig::UpdateUrl, ElementsAre(kRoot + "/static/Update/GooglePlay/Preview"));
  engine::Preferences::Unload();  // what the file holds
  EXPECT_EQ(engine::Preferences::GetInt("PreviewMode"), 1);
  EXPECT_EQ(PackageConfig::RemoteLoadPath, kRoot + "/static/Update");  // until the next start

  // The second call replaces the entry of the first; if it appended, the list would hold two
  // addresses and ElementsAre would fail.
  PackageConfigBuilder::SetUpdateUrl(false);
  EXPECT_THAT(PackageConfig::UpdateUrl, ElementsAre(kRoot + "/static/Update/GooglePlay/1.4.2"));
  engine::Preferences::Unload();
  EXPECT_EQ(engine::Preferences::GetInt("PreviewMode"), 0);
}

// A channel name with no root of its own, the empty one included, gets the default root.
TEST_F(PackageConfigBuilderTest, EachChannelHasItsApiRoot) {
  const std::string suffix = "/qorn/api";
  const std::pair<const char*, std::string> cases[] = {
      {"Wechat", std::string(BuildSettings::kApiRootWechat) + suffix},
      {"Drq", std::string(BuildSettings::kApiRootDrq) + suffix},
      {"DrqAppStore", std::string(BuildSettings::kApiRootDrq) + suffix},
      {"GooglePlay", std::string(BuildSettings::kApiRootDefault) + suffix},
      {"wechat", std::string(BuildSettings::kApiRootDefault) + suffix},  // ordinal comparison
      {"", std::string(BuildSettings::kApiRootDefault) + suffix},
  };
  for (const auto& [channel, url] : cases) EXPECT_EQ(PackageConfigBuilder::ApiUrlOf(channel), url) << channel;
}

}  // namespace
}  // namespace Wrenfel::Package
