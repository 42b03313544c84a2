/*
 * Checks where the player's start options end up: the package configuration, the content catalog's
 * settings and the HTTP client. PointAtContentServer is tried with the address alone,
 * ApplySettings with a whole PlayerOptions; the latter gives back an error text, or nothing on
 * success. The results are read from static state, so a second start within one test needs that
 * state reset first.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Package/PackageBuildSettings.h"
#include "Package/PackageConfig.h"
#include "Package/PackageConfigBuilder.h"
#include "engine/catalog/ContentCatalog.h"
#include "engine/core/Preferences.h"
#include "engine/core/TestSupport.h"
#include "engine/http/HttpClient.h"
#include "launcher/IDTransformer.h"
#include "tools/player/PlayerSetup.h"

namespace {

using Wrenfel::Package::PackageConfig;
using Wrenfel::Package::PackageConfigBuilder;

class PlayerSetupTest : public engine::testing::EngineTest {};

TEST_F(PlayerSetupTest, TheContentServerReplacesTheBuildsRootAndKeepsWhatFollowsIt) {
  const std::string built(Wrenfel::Package::BuildSettings::kContentServerRoot);
  player::PointAtContentServer("");
  EXPECT_EQ(PackageConfig::RemoteLoadPath, built + "/static/Update");

  // As the next start of the player finds them.
  PackageConfig::ResetForTests();
  PackageConfigBuilder::ResetForTests();
  // The preview flag accounts for the longer path expected below: the server's address, then
  // /static/Update, then /Preview.
  engine::Preferences::SetInt(PackageConfigBuilder::kPreviewModeKey, 1);
  player::PointAtContentServer("https://127.0.0.1:8443");
  EXPECT_EQ(PackageConfig::RemoteLoadPath, "https://127.0.0.1:8443/static/Update/Preview");
  // The rest of the build's settings are filled as the builder fills them.
  EXPECT_EQ(PackageConfig::AppStore, "GooglePlay");
  EXPECT_EQ(PackageConfig::HashSalt.size(), 32u);
}

TEST_F(PlayerSetupTest, SettingsReachTheCatalogAndTheHttpClient) {
  // catalogKey stays unset in this test, so the key is put under the default file name. The
  // temporary stream closes at the end of the statement, so the text is in the file before
  // ApplySettings reads it.
  std::ofstream(ResourcesFolder() / player::kDefaultCatalogKeyFile) << "PUBLIC KEY";
  std::ofstream(ResourcesFolder() / "ca.pem") << "CERTIFICATES";
  player::PlayerOptions options;
  options.languageGiven = true;
  options.contentServer = "https://127.0.0.1:9";
  options.caBundle = (ResourcesFolder() / "ca.pem").string();
  ASSERT_FALSE(player::ApplySettings(options));
  EXPECT_EQ(engine::ContentCatalog::Settings().publicKey, "PUBLIC KEY");
  EXPECT_EQ(engine::ContentCatalog::Settings().variables.at(player::kRemoteContentBaseVariable),
            "https://127.0.0.1:9/static/Update");
  EXPECT_EQ(engine::HttpClient::CaBundle(), options.caBundle);
}

TEST_F(PlayerSetupTest, AKeyOrCaBundleThatCannotBeReadStopsTheStart) {
  player::PlayerOptions options;
  options.languageGiven = true;
  // No key file was written here, so the default one is missing.
  auto error = player::ApplySettings(options);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("catalog's public key"), std::string::npos) << *error;

  // With a readable key in place, the missing CA bundle is what remains to fail.
  options.catalogKey = (ResourcesFolder() / "key.pem").string();
  std::ofstream(options.catalogKey) << "PUBLIC KEY";
  options.caBundle = (ResourcesFolder() / "missing.pem").string();
  error = player::ApplySettings(options);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("CA bundle"), std::string::npos) << *error;
}

}  // namespace
