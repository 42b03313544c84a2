#include "Log/ConsoleLogger.h"

#include "engine/core/Console.h"

namespace Wrenfel {

void ConsoleLogger::WriteLog(LogLevel level, const std::string& message) {
  switch (level) {
    case LogLevel::Debug:
    case LogLevel::Info:
      engine::Console::Log(message);
      break;
    case LogLevel::Notice:
    case LogLevel::Warn:
      engine::Console::Warning(message);
      break;
    case LogLevel::Error:
    case LogLevel::Fatal:
      engine::Console::Error(message);
      break;
    default:
      break;
  }
}

}  // namespace Wrenfel
