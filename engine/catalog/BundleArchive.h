#pragma once
// A bundle opened from its bytes in memory: a zip archive whose "bundle.json" says what it holds.
// Opening checks the manifest and that every entry it names is in the archive; reading an asset
// checks the entry's size and CRC, so a damaged archive yields an error text, never a bad asset.
// Not thread-safe: used from the main thread only, like the rest of the catalog.
#include <memory>
#include <string>
#include <string_view>

#include "engine/catalog/Assets.h"
#include "engine/catalog/BundleManifest.h"
#include "engine/core/Outcome.h"

struct zip;

namespace engine {

// No single archive entry larger than this is read.
inline constexpr size_t kMaxBundleEntryBytes = 512u << 20;

class BundleArchive {
 public:
  static Outcome<std::shared_ptr<BundleArchive>> Open(std::string bytes);
  ~BundleArchive();
  BundleArchive(const BundleArchive&) = delete;
  BundleArchive& operator=(const BundleArchive&) = delete;

  const BundleManifest& Manifest() const { return manifest_; }
  const std::string& Name() const { return manifest_.name; }
  // The asset of that name (ordinal), or null.
  const BundleAssetEntry* Find(std::string_view assetName) const;

  Outcome<std::string> ReadEntry(std::string_view entryName) const;

  Outcome<std::shared_ptr<const TextAsset>> LoadText(std::string_view assetName) const;
  Outcome<std::shared_ptr<const Sprite>> LoadSprite(std::string_view assetName) const;
  Outcome<std::shared_ptr<const SpriteAtlas>> LoadAtlas(std::string_view assetName) const;
  // The name of the engine scene a scene asset stands for.
  Outcome<std::string> SceneName(std::string_view assetName) const;

 private:
  BundleArchive() = default;
  Outcome<const BundleAssetEntry*> FindTyped(std::string_view assetName, ResourceType type) const;
  Outcome<std::shared_ptr<const Texture>> ReadTexture(const BundleAssetEntry& entry) const;

  std::string bytes_;
  zip* archive_ = nullptr;
  BundleManifest manifest_;
};

}  // namespace engine
