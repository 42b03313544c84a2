// Feeds bytes to the bundle reader and loads every asset its manifest lists.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/catalog/BundleArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bundle = engine::BundleArchive::Open(std::string(reinterpret_cast<const char*>(data), size));
  // Bytes that do not open as a bundle are an expected result, so the run ends normally.
  if (!bundle) return 0;
  const auto& b = *bundle.Value();
  for (const auto& asset : b.Manifest().assets) {
    // The type listed in the manifest picks the loader. Results are discarded and nothing is
    // compared, so only a crash, a sanitizer report or an escaping exception shows up as a
    // finding.
    switch (asset.type) {
      case engine::ResourceType::TextAsset:
        (void)b.LoadText(asset.name);
        break;
      case engine::ResourceType::Sprite:
        (void)b.LoadSprite(asset.name);
        break;
      case engine::ResourceType::SpriteAtlas:
        (void)b.LoadAtlas(asset.name);
        break;
      case engine::ResourceType::Scene:
        (void)b.SceneName(asset.name);
        break;
      case engine::ResourceType::Bundle:
        break;
    }
  }
  return 0;
}
