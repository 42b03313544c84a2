/*
 * Applies the parsed options in one pass before the boot scene loads and stops at the first
 * setting that fails. The certificate bundle and the key file are checked before the package
 * settings are touched; the remote path those settings end up with is then handed to the content
 * catalog as a variable. What was applied before a failure stays applied, and main exits in that
 * case.
 */
#include "tools/player/PlayerSetup.h"

#include <filesystem>

#include "Package/PackageBuildSettings.h"
#include "Package/PackageConfig.h"
#include "Package/PackageConfigBuilder.h"
#include "engine/catalog/ContentCatalog.h"
#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "engine/http/HttpClient.h"
#include "launcher/IDTransformer.h"
#include "tools/player/SystemLanguage.h"

namespace player {

namespace {

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
  try {
    return engine::ReadFileText(path);
  } catch (const std::filesystem::filesystem_error&) {
    // Filesystem errors alone become an empty result; other exceptions pass through.
    return std::nullopt;
  }
}

}  // namespace

void PointAtContentServer(const std::string& root) {
  using Wrenfel::Package::PackageConfig;
  // The same first use the boot chain makes; the builder fills the settings only once.
  Wrenfel::Package::PackageConfigBuilder::RefreshHashSalt();
  const std::string_view built = Wrenfel::Package::BuildSettings::kContentServerRoot;
  // Only the leading root is swapped: with built root B and path B/x, root A gives A/x. No slash
  // is added or removed, so both roots need the same ending.
  if (!root.empty() && PackageConfig::RemoteLoadPath.starts_with(built))
    PackageConfig::RemoteLoadPath = root + PackageConfig::RemoteLoadPath.substr(built.size());
}

std::optional<std::string> ApplySettings(const PlayerOptions& options) {
  if (!options.languageGiven)
    if (auto language = SystemLanguageFromEnvironment()) engine::Application::SetSystemLanguage(*language);

  if (!options.caBundle.empty()) {
    if (!std::filesystem::is_regular_file(options.caBundle))
      return "cannot read the CA bundle " + options.caBundle + " (--ca-bundle)";
    engine::HttpClient::SetCaBundle(options.caBundle);
  }

  const std::filesystem::path keyFile =
      options.catalogKey.empty()
          ? std::filesystem::path(engine::Application::ResourcesFolder()) / kDefaultCatalogKeyFile
          : std::filesystem::path(options.catalogKey);
  auto key = ReadFile(keyFile);
  if (!key) return "cannot read the content catalog's public key " + keyFile.string() + " (--catalog-key)";

  // Has to precede the catalog settings below, which copy RemoteLoadPath as it stands after the
  // move.
  PointAtContentServer(options.contentServer);

  engine::CatalogSettings catalog;
  catalog.publicKey = std::move(*key);
  catalog.variables[kRemoteContentBaseVariable] = Wrenfel::Package::PackageConfig::RemoteLoadPath;
  engine::ContentCatalog::Configure(std::move(catalog));

  IDTransformer::RegisterStartupHook();
  return std::nullopt;
}

}  // namespace player
