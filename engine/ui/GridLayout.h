#pragma once
// A grid layout: lays the children of its object out in cells of one size, row by row.
//
// Template fields: "cellSize" ([w, h]).
#include <nlohmann/json_fwd.hpp>

#include "engine/core/Component.h"
#include "engine/core/Resources.h"
#include "engine/ui/Geometry.h"

namespace engine {

class GridLayout : public Component, public Configurable {
 public:
  const Vector2& CellSize() const { return cellSize_; }
  void SetCellSize(const Vector2& size) { cellSize_ = size; }

  void Configure(const nlohmann::json& fields) override;

 private:
  Vector2 cellSize_{100, 100};
};

}  // namespace engine
