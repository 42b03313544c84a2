#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tabledata/CompositeFormat.h"
#include "tabledata/LogLevel.h"
#include "tabledata/LogTarget.h"

namespace quillet {

// The table tool's logger: formats a composite pattern and hands the level and the text to every
// sink, in the order they were added. With no sinks, as in this system, nothing is written; a
// malformed pattern still throws FormatError.
class Logger {
 public:
  static void AddTarget(std::shared_ptr<LogTarget> target);
  // Also the reset for tests: the sinks are the logger's only state.
  static void ClearTargets();

  template <class... Args>
  static void DebugLine(std::string_view format, const Args&... args) {
    Write(LogLevel::Debug, Format(format, args...));
  }
  template <class... Args>
  static void InfoLine(std::string_view format, const Args&... args) {
    Write(LogLevel::Info, Format(format, args...));
  }
  template <class... Args>
  static void WarningLine(std::string_view format, const Args&... args) {
    Write(LogLevel::Warnning, Format(format, args...));
  }
  template <class... Args>
  static void ErrorLine(std::string_view format, const Args&... args) {
    Write(LogLevel::Error, Format(format, args...));
  }

 private:
  static void Write(LogLevel level, const std::string& msg);
};

}  // namespace quillet
