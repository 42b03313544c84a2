#pragma once
// A layout rectangle: the size of a UI object and its position in the scene.
//
// Template fields: "size" ([w, h]), "position" ([x, y, z]).
#include <nlohmann/json_fwd.hpp>

#include "engine/core/Component.h"
#include "engine/core/Resources.h"
#include "engine/ui/Geometry.h"

namespace engine {

class LayoutRect : public Component, public Configurable {
 public:
  const Vector2& Size() const { return size_; }
  void SetSize(const Vector2& size) { size_ = size; }

  const Vector3& Position() const { return position_; }
  void SetPosition(const Vector3& position) { position_ = position; }

  void Configure(const nlohmann::json& fields) override;

 private:
  Vector2 size_{100, 100};
  Vector3 position_{};
};

}  // namespace engine
