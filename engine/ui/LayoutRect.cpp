/*
 * Reads size and position from template fields, each optional by itself; an absent one keeps its
 * current value.
 */
#include "engine/ui/LayoutRect.h"

#include <nlohmann/json.hpp>

namespace engine {

void LayoutRect::Configure(const nlohmann::json& fields) {
  if (fields.contains("size")) size_ = Vector2FromJson(fields["size"], "size");
  if (fields.contains("position")) position_ = Vector3FromJson(fields["position"], "position");
}

}  // namespace engine
