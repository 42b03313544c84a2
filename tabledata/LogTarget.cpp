#include "tabledata/LogTarget.h"

namespace quillet {

std::string LogTarget::LevelToString(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return "quillet [Debug] ";
    case LogLevel::Info:
      return "quillet [Info] ";
    case LogLevel::Warnning:
      return "quillet [Warn] ";
    case LogLevel::Error:
      return "quillet [Error] ";
  }
  return "quillet [Unknown] ";
}

}  // namespace quillet
