/*
 * Reads the colour from template fields; an absent field keeps the current one.
 */
#include "engine/ui/Image.h"

#include <nlohmann/json.hpp>

namespace engine {

void Image::Configure(const nlohmann::json& fields) {
  if (fields.contains("color")) color_ = ColorFromJson(fields["color"], "color");
}

}  // namespace engine
