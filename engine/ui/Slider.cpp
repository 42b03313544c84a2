/*
 * Holds a value between two ordered ends, clamping it again whenever the ends change.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

namespace engine {

void Slider::SetValue(float value) { value_ = std::clamp(value, min_, max_); }

void Slider::SetRange(float min, float max) {
  // std::clamp needs its ends in order.
  if (max < min) std::swap(min, max);
  min_ = min;
  max_ = max;
  value_ = std::clamp(value_, min_, max_);
}

// With ends 10 and 20, 15 gives 5 / 10 = 0.5; the test avoids dividing by zero when the ends meet.
float Slider::NormalizedValue() const { return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.f; }

void Slider::Configure(const nlohmann::json& fields) {
  auto number = [&](const char* name, float fallback) {
    if (!fields.contains(name)) return fallback;
    if (!fields[name].is_number())
      throw std::invalid_argument(std::string("\"") + name + "\" must be a number");
    return fields[name].get<float>();
  };
  // The range goes first: with "max" 10 and "value" 5, a value set earlier would be clamped to the
  // default end 1.
  SetRange(number("min", min_), number("max", max_));
  SetValue(number("value", value_));
}

}  // namespace engine
