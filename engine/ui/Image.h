#pragma once
// A UI image: shows a sprite in a colour. Its enabled flag (Component::SetEnabled) says whether it
// is drawn. The sprite is shared with whoever loaded it; an image without one draws nothing.
//
// Template fields: "color" ([r, g, b] or [r, g, b, a]).
#include <memory>
#include <nlohmann/json_fwd.hpp>

#include "engine/core/Component.h"
#include "engine/core/Resources.h"
#include "engine/ui/Geometry.h"

namespace engine {

struct Sprite;

class Image : public Component, public Configurable {
 public:
  const std::shared_ptr<const Sprite>& GetSprite() const { return sprite_; }
  void SetSprite(std::shared_ptr<const Sprite> sprite) { sprite_ = std::move(sprite); }

  const Color& GetColor() const { return color_; }
  void SetColor(const Color& color) { color_ = color; }

  // Drawn: enabled, with a sprite, on an active object.
  bool IsShown() const { return IsActiveAndEnabled() && sprite_ != nullptr; }

  void Configure(const nlohmann::json& fields) override;

 private:
  std::shared_ptr<const Sprite> sprite_;
  Color color_ = Color::White();
};

}  // namespace engine
