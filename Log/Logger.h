#pragma once
#include <string>

#include "Log/LogLevel.h"

namespace Wrenfel {

// A log sink. Log hands it every finished line (time stamp, blank, text) whose level is at
// least Level; the sink decides where the line goes.
class Logger {
 public:
  virtual ~Logger() = default;

  // The sink's minimum level; Debug (every line) unless its creator sets it.
  LogLevel Level = LogLevel::Debug;

  virtual void WriteLog(LogLevel level, const std::string& message) = 0;

 protected:
  Logger() = default;
};

}  // namespace Wrenfel
