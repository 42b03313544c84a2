/*
 * Reads the cell size from template fields; an absent field keeps the current size.
 */
#include "engine/ui/GridLayout.h"

#include <nlohmann/json.hpp>

namespace engine {

void GridLayout::Configure(const nlohmann::json& fields) {
  if (fields.contains("cellSize")) cellSize_ = Vector2FromJson(fields["cellSize"], "cellSize");
}

}  // namespace engine
