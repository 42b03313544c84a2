#pragma once

#include <string>

#include "tabledata/LogLevel.h"

namespace quillet {

// A sink of the table tool's logger. The base sink drops every line.
class LogTarget {
 public:
  virtual ~LogTarget() = default;

  virtual void WriteLog(LogLevel level, const std::string& msg) {}

  // "quillet [Debug] ", "quillet [Info] ", "quillet [Warn] ", "quillet [Error] ", and
  // "quillet [Unknown] " for a value outside the four levels.
  static std::string LevelToString(LogLevel level);
};

}  // namespace quillet
