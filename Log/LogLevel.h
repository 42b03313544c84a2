#pragma once
#include <string>

namespace Wrenfel {

// The severity of a log line; a sink receives the lines at or above its own level.
enum class LogLevel : int { Debug = 0, Info = 1, Notice = 2, Warn = 3, Error = 4, Fatal = 5 };

// "Debug" .. "Fatal"; other values write their number.
std::string ToText(LogLevel level);

}  // namespace Wrenfel
