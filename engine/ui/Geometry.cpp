/*
 * Turns JSON arrays from widget fields into vectors and colours; one shared reader checks length
 * and element type before the callers index the result.
 */
#include "engine/ui/Geometry.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {
namespace {

std::vector<float> Numbers(const nlohmann::json& value, const char* field, std::size_t least,
                           std::size_t most) {
  if (!value.is_array() || value.size() < least || value.size() > most)
    throw std::invalid_argument(std::string("\"") + field + "\" must be an array of " +
                                std::to_string(least) + (least == most ? "" : " to " + std::to_string(most)) +
                                " numbers");
  std::vector<float> numbers;
  for (const auto& n : value) {
    // The length check alone would let [1, "2"] through; throwing here means no half-read value is
    // returned.
    if (!n.is_number())
      throw std::invalid_argument(std::string("\"") + field + "\" holds something that is not a number");
    // Integers count as numbers, so 1 becomes 1.0f. Values are not limited to a range here.
    numbers.push_back(n.get<float>());
  }
  return numbers;
}

}  // namespace

Vector2 Vector2FromJson(const nlohmann::json& value, const char* field) {
  auto n = Numbers(value, field, 2, 2);
  return {n[0], n[1]};
}

Vector3 Vector3FromJson(const nlohmann::json& value, const char* field) {
  auto n = Numbers(value, field, 3, 3);
  return {n[0], n[1], n[2]};
}

Color ColorFromJson(const nlohmann::json& value, const char* field) {
  auto n = Numbers(value, field, 3, 4);
  // Opacity is optional: [1, 0, 0] becomes the opaque (1, 0, 0, 1).
  return {n[0], n[1], n[2], n.size() == 4 ? n[3] : 1.f};
}

}  // namespace engine
