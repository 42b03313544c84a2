/*
 * Gives each log level its name as text, and falls back to the number for a value outside the
 * enumeration.
 */
#include "Log/LogLevel.h"

namespace Wrenfel {

std::string ToText(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return "Debug";
    case LogLevel::Info:
      return "Info";
    case LogLevel::Notice:
      return "Notice";
    case LogLevel::Warn:
      return "Warn";
    case LogLevel::Error:
      return "Error";
    case LogLevel::Fatal:
      return "Fatal";
  }
  // Reached only by a cast value: 7 gives "7".
  return std::to_string(static_cast<int>(level));
}

}  // namespace Wrenfel
