/*
 * Maps resource types to the names used in files and back, with one switch as the table for both
 * directions.
 */
#include "engine/catalog/ResourceType.h"

namespace engine {

const char* ResourceTypeName(ResourceType type) {
  switch (type) {
    case ResourceType::Bundle:
      return "bundle";
    case ResourceType::TextAsset:
      return "text";
    case ResourceType::Sprite:
      return "sprite";
    case ResourceType::SpriteAtlas:
      return "atlas";
    case ResourceType::Scene:
      return "scene";
  }
  return "unknown";
}

std::optional<ResourceType> ResourceTypeFromName(std::string_view name) {
  // A new type has to be added to this list too, or its name yields nullopt. The match is exact,
  // so "Sprite" is not found.
  for (ResourceType t : {ResourceType::Bundle, ResourceType::TextAsset, ResourceType::Sprite,
                         ResourceType::SpriteAtlas, ResourceType::Scene})
    if (name == ResourceTypeName(t)) return t;
  return std::nullopt;
}

}  // namespace engine
