#pragma once
// The assets that bundles hold, as loads hand them out. They are immutable once loaded and
// shared: releasing a load drops the catalog's reference, a caller that kept a pointer keeps
// its asset.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Raw bytes under a name (texts, code modules, metadata images ...).
struct TextAsset {
  std::string name;
  std::string bytes;
};

// An image file as stored in the bundle (PNG bytes); the catalog does not decode it.
struct Texture {
  std::string name;
  std::string bytes;
};

struct SpriteRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const SpriteRect&, const SpriteRect&) = default;
};

// A rectangle of a texture. A sprite of an atlas shares the atlas's texture.
struct Sprite {
  std::string name;
  SpriteRect rect;
  std::shared_ptr<const Texture> texture;
};

// One texture cut into named sprites.
struct SpriteAtlas {
  std::string name;
  std::shared_ptr<const Texture> texture;
  std::vector<std::shared_ptr<const Sprite>> sprites;

  // The sprite of that name (ordinal), or null.
  std::shared_ptr<const Sprite> GetSprite(std::string_view spriteName) const {
    for (const auto& s : sprites)
      if (s->name == spriteName) return s;
    return nullptr;
  }
};

}  // namespace engine
