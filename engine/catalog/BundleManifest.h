#pragma once
// The table of contents inside every bundle archive ("bundle.json"): which assets it holds, of
// which type, and which archive entry holds each asset's bytes.
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalog/Assets.h"
#include "engine/catalog/ResourceType.h"
#include "engine/core/Outcome.h"

namespace engine {

inline constexpr std::string_view kBundleFormat = "wrenfel-bundle";
inline constexpr int kBundleVersion = 1;
inline constexpr std::string_view kBundleManifestName = "bundle.json";

struct BundleSpriteEntry {
  std::string name;
  SpriteRect rect;
  friend bool operator==(const BundleSpriteEntry&, const BundleSpriteEntry&) = default;
};

struct BundleAssetEntry {
  std::string name;
  ResourceType type = ResourceType::TextAsset;
  std::string file;                        // archive entry (text, sprite, atlas)
  SpriteRect rect;                         // sprite
  std::vector<BundleSpriteEntry> sprites;  // atlas
  std::string scene;                       // scene: the name the engine's scene is registered under
  friend bool operator==(const BundleAssetEntry&, const BundleAssetEntry&) = default;
};

struct BundleManifest {
  std::string name;
  std::vector<BundleAssetEntry> assets;
  friend bool operator==(const BundleManifest&, const BundleManifest&) = default;
};

Outcome<BundleManifest> ParseBundleManifest(std::string_view bytes);
std::string WriteBundleManifest(const BundleManifest& manifest);

}  // namespace engine
