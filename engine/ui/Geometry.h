#pragma once
// The small value types of the UI widgets: 2D sizes and positions, and colours.
#include <nlohmann/json_fwd.hpp>

#include "engine/core/Input.h"  // Vector3

namespace engine {

struct Vector2 {
  float x = 0, y = 0;
  friend bool operator==(const Vector2&, const Vector2&) = default;
};

// Red, green, blue and opacity, each from 0 to 1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;

  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Red() { return {1, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

// Readers of widget fields in object templates: [x, y], [x, y, z] and [r, g, b] or [r, g, b, a].
// Each throws std::invalid_argument naming the field when the value has another shape.
Vector2 Vector2FromJson(const nlohmann::json& value, const char* field);
Vector3 Vector3FromJson(const nlohmann::json& value, const char* field);
Color ColorFromJson(const nlohmann::json& value, const char* field);

}  // namespace engine
