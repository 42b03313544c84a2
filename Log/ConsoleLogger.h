#pragma once
#include "Log/Logger.h"

namespace Wrenfel {

// Writes each line to the engine console: Debug and Info as plain messages, Notice and Warn as
// warnings, Error and Fatal as errors. The line is printed exactly as given (braces included);
// a level outside Debug..Fatal is dropped. Filtering by Level is Log's job, not this sink's.
class ConsoleLogger : public Logger {
 public:
  // The pattern each message is the single argument of.
  static constexpr const char* format = "{0}";

  void WriteLog(LogLevel level, const std::string& message) override;
};

}  // namespace Wrenfel
