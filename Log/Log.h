#pragma once
// The logging facade of the framework, the package store, localization and the launcher.
//
//   Log::Info("Download:", url, "success");      // arguments joined with one blank
//   Log::Warnf("{0} of {1} files", done, total);  // composite formatting (Log/Format.h)
//
// Every line is the UTC time "yyyy-MM-ddTHH:mm:ss.fff", one blank and the text; it carries no
// level tag. The time is taken once and the same line goes, in the order the sinks were added,
// to every sink whose Level is at most the line's level. A console sink at Info is in place
// from the first use. Sinks are added for the life of the process and never removed.
//
// Errors are not swallowed: a bad pattern throws FormatError before any sink sees the line,
// and a sink that throws passes the error to the caller (the sinks after it miss that line).
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Log/Format.h"
#include "Log/LogLevel.h"
#include "Log/Logger.h"

namespace Wrenfel {

class Log {
 public:
  template <class... A>
  static void Debug(const A&... args) {
    WriteLog(LogLevel::Debug, Join(args...));
  }
  template <class... A>
  static void Info(const A&... args) {
    WriteLog(LogLevel::Info, Join(args...));
  }
  template <class... A>
  static void Notice(const A&... args) {
    WriteLog(LogLevel::Notice, Join(args...));
  }
  template <class... A>
  static void Warn(const A&... args) {
    WriteLog(LogLevel::Warn, Join(args...));
  }
  template <class... A>
  static void Error(const A&... args) {
    WriteLog(LogLevel::Error, Join(args...));
  }
  template <class... A>
  static void Fatal(const A&... args) {
    WriteLog(LogLevel::Fatal, Join(args...));
  }

  template <class... A>
  static void Debugf(std::string_view pattern, const A&... args) {
    WriteLog(LogLevel::Debug, Format(pattern, args...));
  }
  template <class... A>
  static void Infof(std::string_view pattern, const A&... args) {
    WriteLog(LogLevel::Info, Format(pattern, args...));
  }
  template <class... A>
  static void Noticef(std::string_view pattern, const A&... args) {
    WriteLog(LogLevel::Notice, Format(pattern, args...));
  }
  template <class... A>
  static void Warnf(std::string_view pattern, const A&... args) {
    WriteLog(LogLevel::Warn, Format(pattern, args...));
  }
  template <class... A>
  static void Errorf(std::string_view pattern, const A&... args) {
    WriteLog(LogLevel::Error, Format(pattern, args...));
  }
  template <class... A>
  static void Fatalf(std::string_view pattern, const A&... args) {
    WriteLog(LogLevel::Fatal, Format(pattern, args...));
  }

  // Appends a sink (a null one is ignored). No duplicate check: a sink added twice gets each
  // line twice. Add sinks before other threads start logging.
  static void AddLogger(std::shared_ptr<Logger> logger);

  // "yyyy-MM-ddTHH:mm:ss.fff" in UTC, milliseconds truncated.
  static std::string FormatTimestamp(std::chrono::system_clock::time_point time);

  // For tests only: back to the single console sink at Info and the system clock.
  static void ResetForTests();
  // For tests only: where line time stamps come from (empty function: the system clock).
  static void SetClockForTests(std::function<std::chrono::system_clock::time_point()> clock);

 private:
  template <class... A>
  static std::string Join(const A&... args) {
    std::string text;
    [[maybe_unused]] bool first = true;
    ((text += first ? "" : " ", text += detail::ArgumentText(args, {}), first = false), ...);
    return text;
  }

  static void WriteLog(LogLevel level, const std::string& text);
};

}  // namespace Wrenfel
