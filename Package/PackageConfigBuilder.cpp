/*
 * Fills the package settings for the running application once, on the first call that needs them.
 * The other public operations, apart from the test reset, start with that same step, so callers
 * may use them in whichever order they like. The salt and the update address both depend on the
 * application version, and the preview choice is kept in the preferences between runs.
 */
#include "Package/PackageConfigBuilder.h"

#include "Package/PackageBuildSettings.h"
#include "Package/PackageConfig.h"
#include "Package/PathHash.h"
#include "engine/core/Application.h"
#include "engine/core/Preferences.h"
#include "engine/core/ProcessState.h"

namespace Wrenfel::Package {

namespace {

bool initialized = false;

std::string SaltOfThisApp() {
  return detail::MakeHashSalt(BuildSettings::kSaltPrefix, engine::Application::Version());
}

}  // namespace

void PackageConfigBuilder::EnsureInitialized() {
  if (initialized) return;
  // Set before the fields are filled because ApiUrlOf below calls this method again; with the flag
  // still false the two would recurse without end.
  initialized = true;

  PackageConfig::EnablePackageMode = true;
  PackageConfig::AppStore = "GooglePlay";
  PackageConfig::Version = engine::Application::Version() + ".1";
  PackageConfig::ApiUrl = ApiUrlOf(PackageConfig::AppStore);
  PackageConfig::UpdateUrl = {};
  PackageConfig::DownloadRetryCount = 3;
  PackageConfig::HashSalt = SaltOfThisApp();
  PackageConfig::SearchPathList = {"Scripts", "Scripts/Shared"};
  PackageConfig::RemoteLoadPath = std::string(BuildSettings::kContentServerRoot) + "/static/Update";
  // Reads the choice that SetUpdateUrl saved; without a saved value the normal content path stays.
  if (engine::Preferences::GetInt(kPreviewModeKey, 0) == 1) PackageConfig::RemoteLoadPath += "/Preview";
}

std::string PackageConfigBuilder::ApiUrlOf(std::string_view appStore) {
  EnsureInitialized();
  // The default root serves each store name not matched below, including "GooglePlay".
  std::string_view root = BuildSettings::kApiRootDefault;
  if (appStore == "Wechat") {
    root = BuildSettings::kApiRootWechat;
  } else if (appStore == "Drq" || appStore == "DrqAppStore") {
    root = BuildSettings::kApiRootDrq;
  }
  return std::string(root) + "/qorn/api";
}

void PackageConfigBuilder::RefreshHashSalt() {
  EnsureInitialized();
  PackageConfig::HashSalt = SaltOfThisApp();
}

void PackageConfigBuilder::SetUpdateUrl(bool preview) {
  EnsureInitialized();
  const std::string appStore = PackageConfig::AppStore;
  engine::Preferences::SetInt(kPreviewModeKey, preview ? 1 : 0);
  engine::Preferences::Save();
  // Clearing first leaves exactly one address however often this is called. For "GooglePlay" and
  // version "1.4.2" the address ends in "/static/Update/GooglePlay/1.4.2", or in
  // "/static/Update/GooglePlay/Preview" for preview.
  PackageConfig::UpdateUrl.clear();
  PackageConfig::UpdateUrl.push_back(std::string(BuildSettings::kContentServerRoot) + "/static/Update/" +
                                     appStore + "/" +
                                     (preview ? std::string("Preview") : engine::Application::Version()));
}

// Clears only the flag; the settings themselves are overwritten by the next EnsureInitialized.
void PackageConfigBuilder::ResetForTests() { initialized = false; }

namespace {
const engine::ProcessState::Holder holder{"Wrenfel::Package::PackageConfigBuilder",
                                          engine::ProcessState::Stage::System,
                                          &PackageConfigBuilder::ResetForTests};
}  // namespace

}  // namespace Wrenfel::Package
