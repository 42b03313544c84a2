#pragma once
// What a catalog location provides. Bundles are the archives; the other types are assets that
// live inside a bundle and depend on it.
#include <optional>
#include <string_view>

namespace engine {

enum class ResourceType { Bundle, TextAsset, Sprite, SpriteAtlas, Scene };

// The names used in catalog and bundle files: "bundle", "text", "sprite", "atlas", "scene".
const char* ResourceTypeName(ResourceType type);
std::optional<ResourceType> ResourceTypeFromName(std::string_view name);

}  // namespace engine
