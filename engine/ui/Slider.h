#pragma once
// A slider: a value between a lower and an upper end (0 and 1 unless set otherwise). A value
// outside the ends is held at the nearer end.
//
// Template fields: "min", "max", "value".
#include <nlohmann/json_fwd.hpp>

#include "engine/core/Component.h"
#include "engine/core/Resources.h"

namespace engine {

class Slider : public Component, public Configurable {
 public:
  float Value() const { return value_; }
  void SetValue(float value);

  float MinValue() const { return min_; }
  float MaxValue() const { return max_; }
  // Sets both ends (swapped when given the wrong way round) and holds the value between them.
  void SetRange(float min, float max);

  // Where the value stands between the ends, from 0 to 1 (0 when the ends meet).
  float NormalizedValue() const;

  void Configure(const nlohmann::json& fields) override;

 private:
  float min_ = 0;
  float max_ = 1;
  float value_ = 0;
};

}  // namespace engine
