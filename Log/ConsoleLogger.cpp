/*
 * Sends a finished log line to one of three engine console channels by its level. The text goes in
 * as a format argument, never as the pattern, so braces in it print unchanged.
 */
#include "Log/ConsoleLogger.h"

#include "Log/Format.h"
#include "engine/core/Console.h"

namespace Wrenfel {

void ConsoleLogger::WriteLog(LogLevel level, const std::string& message) {
  switch (level) {
    case LogLevel::Debug:
    case LogLevel::Info:
      engine::Console::Log(Format(format, message));
      break;
    case LogLevel::Notice:
    case LogLevel::Warn:
      engine::Console::Warning(Format(format, message));
      break;
    case LogLevel::Error:
    case LogLevel::Fatal:
      engine::Console::Error(Format(format, message));
      break;
    default:
      break;
  }
}

}  // namespace Wrenfel
