#pragma once
// The folder description the content build reads ("content.json" in the content folder): which
// bundles to make, which are shipped and which are served remotely, and the assets of each with
// their source files and keys. Format in docs/catalog-format.md.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/catalog/Assets.h"
#include "engine/catalog/CatalogKey.h"
#include "engine/catalog/ResourceType.h"
#include "engine/core/Outcome.h"

namespace catalogtool {

inline constexpr const char* kDescriptionFile = "content.json";

struct AssetDescription {
  std::string name;
  engine::ResourceType type = engine::ResourceType::TextAsset;
  std::string file;                        // relative to the content folder (not for scenes)
  std::optional<engine::SpriteRect> rect;  // sprite; the whole PNG when absent
  std::vector<std::pair<std::string, engine::SpriteRect>> sprites;  // atlas
  std::string scene;                     // scene: the registered engine scene's name
  std::vector<engine::CatalogKey> keys;  // the asset's name when absent
};

struct BundleDescription {
  std::string name;  // a plain file name ending in ".bundle"
  bool remote = false;
  std::optional<std::string> location;  // overrides the address the build would give it
  std::vector<AssetDescription> assets;
};

struct ContentDescription {
  std::string id;
  std::optional<std::string> remoteBase;  // address of the remote folder; placeholders allowed
  std::vector<BundleDescription> bundles;
};

engine::Outcome<ContentDescription> ParseContentDescription(std::string_view bytes);
engine::Outcome<ContentDescription> ReadContentDescription(const std::filesystem::path& contentFolder);

}  // namespace catalogtool
