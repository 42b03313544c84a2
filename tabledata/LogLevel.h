#pragma once

#include <cstdint>

namespace quillet {

// Levels of the table tool's logger (the tool's own names, "Warnning" included).
enum class LogLevel : int32_t {
  Debug = 0,
  Info = 1,
  Warnning = 2,
  Error = 3,
};

}  // namespace quillet
