/*
 * Reads a label's text from template fields; an absent field keeps the current text, and a
 * non-string throws.
 */
#include "engine/ui/TextLabel.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace engine {

void TextLabelBase::Configure(const nlohmann::json& fields) {
  if (!fields.contains("text")) return;
  if (!fields["text"].is_string()) throw std::invalid_argument("\"text\" must be a string");
  text_ = fields["text"].get<std::string>();
}

}  // namespace engine
